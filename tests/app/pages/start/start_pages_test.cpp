// The splash's routing and the onboarding pager against the embedded backend (real guest sign-in)
// and the real preference store, with the application's clock moved by hand.
#include "app/pages/onboarding/onboarding_screen.h"
#include "app/pages/splash/splash_screen.h"
#include "app/pages/splash/start_road.h"
#include "app/pages/splash/tavro.h"
#include "app/services/auth_service.h"
#include "app/services/fcm_service.h"
#include "app/services/toast_service.h"
#include "engine/method_channel.h"
#include "kit/async/clock.h"
#include "kit/router/router.h"
#include "plugins/auth/protocol.h"
#include "plugins/preferences/client/preferences.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "tests/app/core/app_test_support.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/held_pool.h"
#include "backend/auth/auth_service.h"

#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using plugins::preferences::Preferences;

namespace {

// A bare page known only by its object name, so the dashboard and sign-in routes can be told apart
// without building their real screens.
class NamedPage : public QWidget {
public:
    explicit NamedPage(const QString& name) { setObjectName(name); }
};

// The route's name is its path, so a route is found by the same string it is reached at.
kit::RouteNode page(const QString& path, kit::RouteNode::PageBuilder builder) {
    return kit::RouteNode::route(path, std::move(builder), kit::PageKind::Plain).named(path);
}
// The name is captured by value, and every build makes a new page; the route state is not read.
kit::RouteNode::PageBuilder named(const QString& name) {
    return [name](const kit::RouteState&) { return new NamedPage(name); };
}

class StartPages : public testing_support::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        testsupport::loadResources();
        plugins::preferences::PreferencesPlugin::registerWithRegistrar(registrar(u"PreferencesPlugin"_s));
        // Removing the onboarding-completed key makes every test start as a first start, whatever
        // an earlier test stored.
        wait(Preferences::remove(QString::fromUtf16(startroad::kOnboardingCompletedKey)));
    }
    void TearDown() override {
        window.reset();   // the router's pages go with the window before the router
        router.reset();
        spin(50);   // calls under way end before their clients go
        AuthService::releaseClient();   // the clients go before the host connection
        FCMService::releaseClient();
        BackendFixture::TearDown();
    }
    // Opens the window with a router at `location`.
    void start(const QString& location) {
        // The splash and onboarding are the real screens; the dashboard at "/app" and sign-in at
        // "/auth" are named pages the tests only look for by location.
        std::vector<kit::RouteNode> routes;
        routes.push_back(page(u"/"_s, [](const kit::RouteState&) { return new SplashScreen; }));
        routes.push_back(page(u"/onboarding"_s, [](const kit::RouteState&) { return new OnboardingScreen; }));
        routes.push_back(page(u"/app"_s, named(u"Dashboard"_s)));
        routes.push_back(page(u"/auth"_s, named(u"SignIn"_s)));
        // The router opens at `location` at once, so the first page is built before the window
        // shows.
        router = std::make_unique<kit::Router>(std::move(routes), location);
        window = std::make_unique<testsupport::RootView>(QSize(1024, 768));
        auto* l = new QVBoxLayout(window.get());
        // With no margins the root navigator fills the whole 1024x768 window, and the pages get
        // that size.
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(router->rootNavigator());
        window->show();
    }
    // An empty flag writes nothing, so the key stays absent from SetUp; true and false are both
    // stored as written.
    void setFlag(std::optional<bool> flag) {
        if (flag) wait(Preferences::set(QString::fromUtf16(startroad::kOnboardingCompletedKey), *flag));
    }
    // Waits for the anonymous sign-in and dereferences the current user, so it needs the sign-in
    // to succeed.
    QString signInAsGuest() {
        auto& auth = AuthService::auth();
        wait(auth.signInAnonymously());
        return auth.currentUser()->uid;
    }
    // Every call on the authentication channel fails as it would without a network.
    void takeAuthenticationDown() {
        // The channel is kept in `_down`, so its handler stays in place for the rest of the test.
        _down = std::make_unique<engine::MethodChannel>(registrar(u"AuthDown"_s)->messenger(),
                                                        QString::fromLatin1(plugins::auth::kChannel));
        _down->setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& r) {
            r.error(u"network-request-failed"_s, u"A network error has occurred."_s);
        });
    }
    // Runs the event loop until the router reaches `location`; false means spinUntil gave up
    // first.
    bool settlesOn(const QString& location) {
        return spinUntil([&] { return router->location() == location; });
    }
    // The navigator's top page as a W, or null when the top page is another type or there is none.
    template <typename W>
    W* shown() {
        return qobject_cast<W*>(router->rootNavigator()->topPage());
    }
    // Empty when nobody is signed in, so tests can check both that someone is signed in and who.
    std::optional<QString> uid() {
        const auto& u = AuthService::auth().currentUser();
        return u ? std::optional<QString>(u->uid) : std::nullopt;
    }

    // Declared before the router and window, so the manual clock is built before them and
    // destroyed after them.
    kit::ScopedManualClock clock;
    std::unique_ptr<kit::Router> router;
    std::unique_ptr<testsupport::RootView> window;

private:
    std::unique_ptr<engine::MethodChannel> _down;
};

// --- Splash ---------------------------------------------------------------------------------------

struct SplashCase {
    // One splash start: the stored flag (empty for none), whether a guest signs in first, whether
    // authentication fails, the location it should end on and whether someone is signed in there.
    const char* name;
    std::optional<bool> flag;
    bool guestSignedIn;
    bool authDown;
    const char* expected;
    bool signedInAfter;
    // Prints only the case name, so gtest output names the failing case.
    friend void PrintTo(const SplashCase& c, std::ostream* os) { *os << c.name; }
};

class SplashRouting : public StartPages, public ::testing::WithParamInterface<SplashCase> {};

TEST_P(SplashRouting, DecidesAfterTheWait) {
    const SplashCase& c = GetParam();
    setFlag(c.flag);
    const std::optional<QString> before = c.guestSignedIn ? std::optional<QString>(signInAsGuest()) : std::nullopt;
    if (c.authDown) takeAuthenticationDown();
    start(u"/"_s);
    ASSERT_NE(shown<SplashScreen>(), nullptr);

    // One millisecond short of the wait, then events run, so any early decision would show as a
    // new location.
    clock.advance(SplashScreen::kWaitMs - 1);
    spin(30);
    EXPECT_EQ(router->location(), u"/"_s) << "nothing is decided before 2300 ms";

    // This millisecond completes the wait; the route chosen then may still need the event loop,
    // hence settlesOn.
    clock.advance(1);
    EXPECT_TRUE(settlesOn(QString::fromLatin1(c.expected))) << "ended on " << router->location().toStdString();
    EXPECT_EQ(uid().has_value(), c.signedInAfter);
    // Only set when a guest signed in before the start; the same uid afterwards shows nobody else
    // was signed in.
    if (before) {
        EXPECT_EQ(uid(), before) << "a signed-in guest is kept: no second sign-in";
    }
}

// For example the last case: flag true, nobody signed in, every auth call failing, so the splash's
// guest sign-in fails and it ends on "/auth" with no user.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplashRouting,
    ::testing::Values(SplashCase{"FirstStartOpensOnboardingWithoutAGuest", std::nullopt, false, false, "/onboarding", false},
                      SplashCase{"AStoredFalseIsLikeNoFlag", false, false, false, "/onboarding", false},
                      SplashCase{"SignedInGuestGoesStraightIn", true, true, false, "/app", true},
                      SplashCase{"NobodySignedInBecomesAGuest", true, false, false, "/app", true},
                      SplashCase{"AFailedGuestSignInEndsOnSignIn", true, false, true, "/auth", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartPages, ASplashRemovedDuringTheWaitNavigatesNowhere) {
    setFlag(true);
    start(u"/"_s);
    QPointer<SplashScreen> splash = shown<SplashScreen>();
    clock.advance(1000);
    // Moving on removes the splash, which the QPointer shows by turning null.
    router->go(u"/auth"_s);
    ASSERT_TRUE(spinUntil([&] { return splash.isNull(); })) << "the splash page stayed after the route moved on";
    // The full wait now passes after the splash is gone; a timer still firing for it would move
    // the route or sign a guest in.
    clock.advance(SplashScreen::kWaitMs);
    spin(50);
    EXPECT_EQ(router->location(), u"/auth"_s);
    EXPECT_FALSE(uid().has_value()) << "no guest was made for a page that is gone";
}

TEST_F(StartPages, SplashDrawsItsPartsInTheirPlaces) {
    start(u"/"_s);
    auto* splash = shown<SplashScreen>();
    ASSERT_NE(splash, nullptr);
    const QSize size = splash->size();
    const QRectF art = splash->artBox();
    // At 1024x768 this is art about 921.6 by 137.5 px at the bottom edge, and a word mark about
    // 45.3 px high and 181 px wide centred on 384.
    EXPECT_NEAR(art.width(), size.width() * 0.90, 1);
    EXPECT_NEAR(art.height(), size.height() * 0.179, 1);
    EXPECT_NEAR(art.bottom(), size.height(), 1);
    EXPECT_NEAR(art.center().x(), size.width() / 2.0, 1);
    EXPECT_NEAR(splash->wordMarkRect().height(), size.height() * 0.059, 1);
    EXPECT_NEAR(splash->wordMarkRect().center().y(), size.height() / 2.0, 1);
    EXPECT_NEAR(splash->wordMarkRect().width(), splash->wordMarkRect().height() * 4, 1) << "the word mark is read";
    const QRect chip = splash->chip()->geometry();
    // QRect::bottom() is the last row inside, so bottom()+1 is the edge below it; height-10 leaves
    // a 10 px gap under the chip.
    EXPECT_EQ(chip.bottom() + 1, size.height() - 10);
    EXPECT_NEAR(chip.center().x(), size.width() / 2.0, 1);
    EXPECT_EQ(splash->chip()->text(), u"Powered by Brivon Services"_s);
}

// What the splash prepares ahead of its first paint (the word mark) changes no pixel: a splash whose
// pool had not begun, which reads it at its paint, looks like one whose pool was done.
struct SplashPlace {
    const char* name;
    QSize size;
    QPoint at;  // in its window
};
class SplashPicture : public StartPages, public ::testing::WithParamInterface<SplashPlace> {
protected:
    // The window with the splash in its place, and the splash.
    std::pair<std::unique_ptr<QWidget>, SplashScreen*> place(QThreadPool& pool) {
        auto window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        // The window is the splash's size plus its offset, so the splash reaches the window's
        // right and bottom edges.
        window->resize(GetParam().size + QSize(GetParam().at.x(), GetParam().at.y()));
        // The splash gets the pool it hands its preparation to, which lets a test choose whether
        // that work has run by paint time.
        auto* splash = new SplashScreen(window.get(), &pool);
        splash->setGeometry(QRect(GetParam().at, GetParam().size));
        window->show();
        return {std::move(window), splash};
    }
    // RGB32 gives both pictures one format, so pixel() values compare directly.
    static QImage grabbed(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // True at the first non-white pixel inside `area`; pixels outside the picture are skipped.
    static bool drawsIn(const QImage& picture, const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (picture.valid(x, y) && picture.pixelColor(x, y) != QColor(Qt::white)) return true;
        return false;
    }
};

TEST_P(SplashPicture, IsTheSameWhetherItsPreparedPartsWereReadyOrNot) {
    QImage drawnOnTheSpot;
    {
        HeldPool held;
        // With the held pool, prepared() is still false at the grab, so the splash reads its word
        // mark while painting; the block ends before the second window is placed.
        auto [window, splash] = place(held.pool);
        ASSERT_FALSE(splash->prepared());
        drawnOnTheSpot = grabbed(*window);
    }
    QThreadPool pool;
    auto [window, splash] = place(pool);
    // Waits for the preparation to finish, so the second grab paints from what was prepared ahead.
    pool.waitForDone();
    ASSERT_TRUE(splash->prepared());
    const QImage copied = grabbed(*window);
    ASSERT_EQ(copied.size(), drawnOnTheSpot.size());
    // Pixels must match exactly; one differing pixel fails the case.
    int differing = 0;
    for (int y = 0; y < copied.height(); ++y)
        for (int x = 0; x < copied.width(); ++x) differing += copied.pixel(x, y) != drawnOnTheSpot.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // The art and the word mark are there at all (not two blank pages alike).
    const QPoint at = GetParam().at;
    // The splash's rectangles are in its own coordinates, and `at` moves them into the window's
    // picture.
    EXPECT_TRUE(drawsIn(copied, splash->artBox().toAlignedRect().translated(at)));
    EXPECT_TRUE(drawsIn(copied, splash->wordMarkRect().toAlignedRect().translated(at)));
}

// The third place has an odd size and offset, so the word mark falls between whole pixels.
INSTANTIATE_TEST_SUITE_P(Places, SplashPicture,
                         ::testing::Values(SplashPlace{"WholeWindow", {1024, 768}, {0, 0}},
                                           SplashPlace{"BelowAMenuBar", {1600, 1000}, {0, 22}},
                                           SplashPlace{"MarkBetweenPixels", {1001, 777}, {13, 29}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Onboarding -----------------------------------------------------------------------------------

TEST_F(StartPages, OnboardingShowsItsPagerWhenNotFinished) {
    start(u"/onboarding"_s);
    auto* screen = shown<OnboardingScreen>();
    ASSERT_NE(screen, nullptr);
    // The screen checks the stored flag before it shows its pager; the check needs the event loop
    // to end.
    EXPECT_TRUE(screen->isChecking());
    ASSERT_TRUE(spinUntil([&] { return !screen->isChecking(); }));
    ASSERT_NE(screen->continueButton(), nullptr);
    EXPECT_EQ(screen->continueButton()->text(), u"Continue"_s);
    EXPECT_LE(screen->pager()->maximumWidth(), 600);
    QStringList texts;
    for (auto* l : screen->findChildren<QLabel*>()) texts << l->text();
    for (const char* title : {"Roots Translation", "Deep Cultural Wisdom", "Creative Expression"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(title))) << title;
    EXPECT_EQ(router->location(), u"/onboarding"_s);
}

// Flag stored and a guest signed in: the onboarding moves to "/app" without a press and keeps that
// guest.
TEST_F(StartPages, AFinishedOnboardingOpenedDirectlyMovesOnAtOnce) {
    setFlag(true);
    const QString guest = signInAsGuest();
    start(u"/onboarding"_s);
    EXPECT_TRUE(settlesOn(u"/app"_s));
    EXPECT_EQ(uid(), guest);
}

TEST_F(StartPages, ContinuePressedTwiceFinishesOnceWithOneGuest) {
    start(u"/onboarding"_s);
    auto* screen = shown<OnboardingScreen>();
    ASSERT_TRUE(spinUntil([&] { return screen && !screen->isChecking(); }));
    QSet<QString> signedIn;   // every account the backend signs in from here on
    // Collects every distinct uid the backend signs in after this point, to count guest accounts.
    QObject::connect(&backend().auth(), &backend::AuthService::authStateChanged, &backend().auth(), [&] {
        if (!backend().auth().currentUid().isEmpty()) signedIn.insert(backend().auth().currentUid());
    });
    QPushButton* button = screen->continueButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // click() runs at once, while the first press's run still waits for the store; isFinishing()
    // below shows a run is under way.
    button->click();   // the second press, while the first run waits for the store
    EXPECT_TRUE(screen->isFinishing());
    ASSERT_TRUE(settlesOn(u"/app"_s));
    spin(100);   // a second run, had it started, would sign another guest in now
    ASSERT_TRUE(uid().has_value());
    EXPECT_TRUE(AuthService::auth().currentUser()->isAnonymous);
    EXPECT_EQ(signedIn.size(), 1) << "exactly one guest account";
    EXPECT_TRUE(wait(startroad::onboardingCompleted()));
    // A later start goes straight into the dashboard.
    start(u"/"_s);
    clock.advance(SplashScreen::kWaitMs);
    EXPECT_TRUE(settlesOn(u"/app"_s));
}

TEST_F(StartPages, FinishingWhileSignedInSkipsTheWaitToast) {
    const QString guest = signInAsGuest();
    start(u"/onboarding"_s);
    auto* screen = shown<OnboardingScreen>();
    ASSERT_TRUE(spinUntil([&] { return screen && !screen->isChecking(); }));
    screen->continueButton()->click();
    ASSERT_TRUE(settlesOn(u"/app"_s));
    EXPECT_EQ(uid(), guest);
    // A toast may be absent; if one shows, it must not be the wait toast.
    if (auto* toast = ToastService::currentToast()) {
        EXPECT_NE(toast->accessibleName(), u"Please wait..."_s);
    }
}

TEST_F(StartPages, FinishingAsNobodyShowsTheWaitToastAndSignsAGuestIn) {
    start(u"/onboarding"_s);
    auto* screen = shown<OnboardingScreen>();
    ASSERT_TRUE(spinUntil([&] { return screen && !screen->isChecking(); }));
    // Nobody is signed in, so finishing has to sign a guest in, and the wait toast shows while it
    // does.
    screen->continueButton()->click();
    ASSERT_TRUE(spinUntil([] { return ToastService::currentToast() != nullptr; }));
    EXPECT_EQ(ToastService::currentToast()->accessibleName(), u"Please wait..."_s);
    ASSERT_TRUE(settlesOn(u"/app"_s));
    EXPECT_TRUE(uid().has_value());
}

TEST_F(StartPages, AFailedGuestSignInFromOnboardingEndsOnSignIn) {
    takeAuthenticationDown();
    start(u"/onboarding"_s);
    auto* screen = shown<OnboardingScreen>();
    ASSERT_TRUE(spinUntil([&] { return screen && !screen->isChecking(); }));
    // The flag is stored, then the guest sign-in fails, so it ends on "/auth" with nobody signed
    // in.
    screen->continueButton()->click();
    EXPECT_TRUE(settlesOn(u"/auth"_s));
    EXPECT_FALSE(uid().has_value());
    EXPECT_TRUE(wait(startroad::onboardingCompleted())) << "the flag was stored before the sign-in";
}

}  // namespace
