// The frame the sign-in pages share: the blue logo glides from its place on one page to its place on
// the next along the page transition, and back when the page is left; the card's blurred backdrop is
// made again only once a new window size has held.
#include "app/components/auth/auth_background.h"
#include "app/components/auth/blue_logo.h"
#include "app/pages/auth/forgot_password_screen.h"
#include "app/pages/auth/login_screen.h"
#include "kit/async/clock.h"
#include "kit/router/hero.h"
#include "kit/router/router.h"
#include "tests/app/core/app_test_support.h"

#include <QApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class AuthFrame : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::loadResources();
        std::vector<kit::RouteNode> routes;
        routes.push_back(kit::RouteNode::route(u"/auth/login"_s, [](const kit::RouteState&) { return new LoginScreen; }));
        routes.push_back(
            kit::RouteNode::route(u"/auth/forgot-password"_s, [](const kit::RouteState&) { return new ForgotPasswordScreen; }));
        router = std::make_unique<kit::Router>(std::move(routes), u"/auth/login"_s);
        window = std::make_unique<testsupport::RootView>(QSize(1024, 768));
        auto* l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(router->rootNavigator());
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        window.reset();
        router.reset();
    }
    kit::Navigator* nav() const { return router->rootNavigator(); }
    kit::HeroFlight* flight() const { return nav()->findChild<kit::HeroFlight*>(u"heroFlight:hero"_s); }
    QRect logoOnTop() const {
        auto* logo = nav()->topPage()->findChild<BlueLogo*>();
        return logo ? QRect(logo->mapTo(nav(), QPoint(0, 0)), logo->size()) : QRect();
    }

    kit::ScopedManualClock clock;
    std::unique_ptr<kit::Router> router;
    std::unique_ptr<testsupport::RootView> window;
};

TEST_F(AuthFrame, TheLogoGlidesFromTheLoginCardToTheResetCardAndBack) {
    const QRect onLogin = logoOnTop();
    ASSERT_TRUE(onLogin.isValid());
    router->push(u"/auth/forgot-password"_s);
    ASSERT_TRUE(flight());
    EXPECT_EQ(flight()->fromRect(), QRectF(onLogin));
    const QRectF onReset = flight()->toRect();
    // The reset card is shorter, so its logo sits lower in the window.
    EXPECT_GT(onReset.top(), onLogin.top());
    clock.advance(kit::Navigator::kEnterMs / 2);
    const double y = flight()->flightRect().top();
    EXPECT_GT(y, onLogin.top());
    EXPECT_LT(y, onReset.top());
    clock.advance(kit::Navigator::kEnterMs);
    EXPECT_EQ(flight(), nullptr);
    EXPECT_EQ(QRectF(logoOnTop()), onReset);
    EXPECT_EQ(nav()->topPage()->findChild<BlueLogo*>()->graphicsEffect(), nullptr);

    router->pop();
    ASSERT_TRUE(flight());
    EXPECT_EQ(flight()->flightRect(), onReset);
    clock.advance(kit::Navigator::kExitMs + kit::Animation::kFrameMs);
    EXPECT_EQ(flight(), nullptr);
    EXPECT_EQ(logoOnTop(), onLogin);
    EXPECT_EQ(nav()->topPage()->findChild<BlueLogo*>()->graphicsEffect(), nullptr);
}

TEST_F(AuthFrame, TheCardsBlurredBackdropIsMadeAgainOnceTheNewSizeHolds) {
    auto* frame = nav()->topPage()->findChild<AuthBackground*>();
    ASSERT_TRUE(frame);
    const QSize first = frame->frosted().size();
    EXPECT_EQ(first, frame->backdrop().size());
    window->resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(frame->frosted().size(), first);   // dragging: the picture it had
    clock.advance(AuthBackground::kSettleMs - 1);
    window->resize(880, 690);                      // still moving: the wait starts again
    QApplication::processEvents();
    clock.advance(AuthBackground::kSettleMs - 1);
    EXPECT_EQ(frame->frosted().size(), first);
    clock.advance(1);
    EXPECT_EQ(frame->frosted().size(), frame->backdrop().size());
    EXPECT_EQ(frame->frosted().size(), QSize(880, 690));
}

}  // namespace
