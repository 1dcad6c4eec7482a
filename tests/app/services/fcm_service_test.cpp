// Push messages end in the router: banners only for conversations not on screen, taps open the
// conversation at the message, and the launching notification survives the start page's routing.
#include "app/components/notifications/foreground_notification_banner.h"
#include "kit/async/clock.h"
#include "kit/overlay/overlay.h"
#include "kit/router/navigator_key.h"
#include "kit/router/router.h"
#include "services/fcm_service.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

std::vector<kit::RouteNode> routes() {
    const auto page = [](const kit::RouteState&) { return new QLabel(); };
    return {kit::RouteNode::route(u"/"_s, page), kit::RouteNode::route(u"/onboarding"_s, page),
            kit::RouteNode::route(u"/app"_s, page), kit::RouteNode::route(u"/app/threads/:threadId"_s, page)};
}

PushMessage message(const QString& threadId, const QString& chatId = {}) {
    PushMessage m;
    m.notificationTitle = u"New answer"_s;
    if (!threadId.isEmpty()) m.data.insert(u"threadId"_s, threadId);
    if (!chatId.isEmpty()) m.data.insert(u"chatId"_s, chatId);
    return m;
}

class FCMServiceTest : public ::testing::Test {
protected:
    FCMServiceTest() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router.rootNavigator());
        window.resize(900, 700);
        window.show();
        FCMService::setNavigation(&router, &key);
    }
    ~FCMServiceTest() override { FCMService::setNavigation(nullptr, nullptr); }

    QList<ForegroundNotificationBanner*> banners() const {
        return window.findChildren<ForegroundNotificationBanner*>();
    }

    kit::ScopedManualClock clock;
    kit::NavigatorKey key;
    kit::Router router{routes(), u"/"_s, &key};
    QWidget window;
    kit::Overlay overlay{&window};
};

TEST_F(FCMServiceTest, NoBannerForTheConversationOnScreen) {
    router.go(u"/app/threads/t12?targetChatId=c9"_s);
    FCMService::handleForegroundMessage(message(u"t12"_s));
    EXPECT_TRUE(banners().isEmpty());
    // "t1" is another conversation, even though "t12" starts with it.
    FCMService::handleForegroundMessage(message(u"t1"_s, u"c1"_s));
    ASSERT_EQ(banners().size(), 1);
    EXPECT_EQ(banners().first()->titleLabel()->text(), u"New answer"_s);
}

TEST_F(FCMServiceTest, MessageWithoutConversationShowsNothing) {
    router.go(u"/app"_s);
    FCMService::handleForegroundMessage(message({}));
    EXPECT_TRUE(banners().isEmpty());
}

TEST_F(FCMServiceTest, TitleFallsBackToDataThenFixedText) {
    router.go(u"/app"_s);
    PushMessage m = message(u"t1"_s);
    m.notificationTitle.reset();
    m.data.insert(u"title"_s, u"From data"_s);
    FCMService::handleForegroundMessage(m);
    m.data.remove(u"title"_s);
    FCMService::handleForegroundMessage(m);
    ASSERT_EQ(banners().size(), 2);
    QStringList titles;
    for (auto* b : banners()) titles << b->titleLabel()->text();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{u"From data"_s, u"Vornix Alert"_s}));
}

TEST_F(FCMServiceTest, TappingTheBannerOpensTheConversationAtTheMessage) {
    router.go(u"/app"_s);
    FCMService::handleForegroundMessage(message(u"t1"_s, u"c1"_s));
    ASSERT_EQ(banners().size(), 1);
    clock.advance(600);  // slid in
    QTest::mouseClick(banners().first(), Qt::LeftButton);
    EXPECT_EQ(router.location(), u"/app/threads/t1?targetChatId=c1"_s);
    EXPECT_TRUE(router.canPop());  // pushed over the dashboard
}

// Once its conversation is open the banner leaves (it lay over the conversation's app bar, where Back is,
// and a click on it opened another copy of the conversation): after its own tap, and when the
// conversation is opened another way.
TEST_F(FCMServiceTest, TheBannerLeavesOnceItsConversationIsOpen) {
    router.go(u"/app"_s);
    FCMService::handleForegroundMessage(message(u"t1"_s, u"c1"_s));
    ASSERT_EQ(banners().size(), 1);
    clock.advance(600);
    QPointer<ForegroundNotificationBanner> tapped = banners().first();
    QTest::mouseClick(tapped, Qt::LeftButton);
    ASSERT_EQ(router.location(), u"/app/threads/t1?targetChatId=c1"_s);
    EXPECT_TRUE(tapped->isLeaving());
    QTest::mouseClick(tapped, Qt::LeftButton);   // a second click while it goes opens nothing more
    clock.advance(2000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tapped.isNull());
    router.pop();
    EXPECT_EQ(router.location(), u"/app"_s) << "one copy of the conversation was opened";

    FCMService::handleForegroundMessage(message(u"t2"_s));
    ASSERT_EQ(banners().size(), 1);
    clock.advance(600);
    QPointer<ForegroundNotificationBanner> other = banners().first();
    router.push(u"/app/threads/t2"_s);   // from the side bar
    clock.advance(2000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(other.isNull());
}

// A banner over the top of the window (a regenerated picture or video shows one) leaves nothing of
// itself behind: once it has gone the app bar's buttons take clicks again (the invisible banner left
// over the bar once made it dead for the rest of the run).
TEST_F(FCMServiceTest, TheAppBarTakesClicksAgainOnceTheBannersHaveGone) {
    router.go(u"/app"_s);
    QPushButton back(&window);
    back.setGeometry(4, 4, 36, 36);   // where the app bar's back arrow sits
    back.show();
    back.raise();
    QPushButton chip(&window);
    chip.setGeometry(window.width() - 120, 8, 110, 30);   // the language chip at the bar's far end
    chip.show();
    chip.raise();
    int backClicks = 0, chipClicks = 0;
    QObject::connect(&back, &QPushButton::clicked, [&] { ++backClicks; });
    QObject::connect(&chip, &QPushButton::clicked, [&] { ++chipClicks; });
    // Clicks as the window system delivers them: to whatever lies at the point.
    auto clickAt = [&](const QPoint& at) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };

    for (const char* title : {"Masterpiece Ready", "Video Completed"}) {
        FCMService::showForegroundNotification(QString::fromLatin1(title), u"Here it is"_s, u"t1"_s, u"c1"_s, {});
        clock.advance(600);   // slid in
    }
    ASSERT_EQ(banners().size(), 2);
    clock.advance(BannerMotion::kShownMs + 2000);   // both shown their time and gone
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(banners().isEmpty());
    clickAt(back.geometry().center());
    clickAt(chip.geometry().center());
    EXPECT_EQ(backClicks, 1);
    EXPECT_EQ(chipClicks, 1);
    EXPECT_EQ(router.location(), u"/app"_s);
}

TEST_F(FCMServiceTest, TappedNotificationWithHostileIdsCannotAddKeys) {
    router.go(u"/app"_s);
    FCMService::handleNotificationTap(message(u"t1?initialPrompt=hi"_s, u"c1"_s));
    EXPECT_EQ(router.currentState().pathParameter(u"threadId"_s), u"t1?initialPrompt=hi"_s);
    EXPECT_FALSE(router.currentState().queryParameters.contains(u"initialPrompt"_s));
    FCMService::handleNotificationTap(message({}));
    EXPECT_EQ(router.currentState().pathParameter(u"threadId"_s), u"t1?initialPrompt=hi"_s);
}

TEST_F(FCMServiceTest, ColdStartNotificationSurvivesTheStartPage) {
    FCMService::handleColdStartMessage(message(u"t1"_s, u"c1"_s));
    clock.advance(FCMService::kColdStartDelayMs - 1);
    EXPECT_EQ(router.location(), u"/"_s);
    clock.advance(1);
    EXPECT_EQ(router.location(), u"/"_s);  // the start page is still showing: wait for it
    clock.advance(1100);
    router.go(u"/app"_s);  // the start page hands over, replacing the location
    EXPECT_EQ(router.location(), u"/app/threads/t1?targetChatId=c1"_s);
    router.go(u"/app"_s);  // opened once only
    EXPECT_EQ(router.location(), u"/app"_s);
}

TEST_F(FCMServiceTest, ColdStartNotificationOpensAtOnceWhenTheApplicationIsShown) {
    router.go(u"/app"_s);
    FCMService::handleColdStartMessage(message(u"t1"_s));
    EXPECT_EQ(router.location(), u"/app"_s);
    clock.advance(FCMService::kColdStartDelayMs);
    EXPECT_EQ(router.location(), u"/app/threads/t1?targetChatId="_s);
}

TEST(FCMServiceWithoutWindow, BannerIsSkipped) {
    kit::NavigatorKey key;
    kit::Router router({kit::RouteNode::route(u"/"_s, [](const kit::RouteState&) { return new QLabel(); })}, u"/"_s,
                       &key);
    FCMService::setNavigation(&router, &key);
    FCMService::showForegroundNotification(u"t"_s, u"b"_s, u"t1"_s, u"c1"_s);  // no navigator shown yet
    for (QWidget* w : QApplication::allWidgets()) EXPECT_EQ(qobject_cast<ForegroundNotificationBanner*>(w), nullptr);
    FCMService::setNavigation(nullptr, nullptr);
}

}  // namespace
