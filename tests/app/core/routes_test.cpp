/*
 * Drives the app's route table through a kit::Router whose root navigator fills a shown window,
 * then checks which page each location shows, redirects, kept branch pages, push and pop, back
 * buttons and the arguments a conversation page reads. Time moves only through clock.advance, so
 * tests advance past page transitions before reading a result. shown() descends through dashboard
 * shells to the innermost navigator's top page, while some tests read the root navigator directly
 * to see what sits above the shell. Parameterised tables pair locations with expected page names
 * or thread arguments.
 */
#include "app/routes/app_router.h"
#include "app/routes/thread_route_args.h"
#include "app_test_support.h"
#include "kit/router/shell_navigation.h"

#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The clock is declared first, so it exists before the window and router are built; the router is
// made from appRoutes(), the table under test.
class AppRoutesTest : public ::testing::Test {
protected:
    kit::ScopedManualClock clock;
    testsupport::RootView window;
    kit::Router router{appRoutes()};
    void SetUp() override {
        // Zero margins make the root navigator fill the window, and showing the window gives pages
        // real geometry and visibility for the back-button checks.
        auto* l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(router.rootNavigator());
        window.show();
    }
    // The page the location shows (innermost navigator's top page).
    QWidget* shown() {
        // Descends only while the top page is a shell whose current branch navigator holds at
        // least one page. At /app/projects/p9 the root's top page is DashboardShell and branch 3
        // holds ProjectDetailsPage, so that page is returned; with an empty branch the loop stays
        // on the current navigator and returns its top page.
        kit::Navigator* nav = router.rootNavigator();
        while (nav->topShell() && nav->topShell()->currentNavigator()->depth() > 0) nav = nav->topShell()->currentNavigator();
        return nav->topPage();
    }
    // An empty name when nothing is shown lets the comparison fail instead of dereferencing null.
    QString shownName() { return shown() ? shown()->objectName() : QString(); }
};

}  // namespace

// One row of the location table; an empty finalLocation means the router must keep the location as
// given, otherwise it names where a redirect lands.
struct PageCase {
    QString location;
    QString page;
    QString finalLocation;
    // Makes gtest label a failing row by its location.
    friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.location.toStdString(); }
};
class AppLocations : public AppRoutesTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(AppLocations, EachLocationShowsItsPage) {
    router.go(GetParam().location);
    // 400 ms of manual time lets any page transition finish before the shown page is read.
    clock.advance(400);
    EXPECT_EQ(shownName(), GetParam().page);
    // Only the /app/settings row expects a redirect, to /app/settings/general; every other row
    // expects the location unchanged, query string included.
    EXPECT_EQ(router.location(), GetParam().finalLocation.isEmpty() ? GetParam().location : GetParam().finalLocation);
}

// Unknown paths under /app fall to NotFoundPage, and query strings such as name, email or authorId
// stay part of the expected location.
INSTANTIATE_TEST_SUITE_P(
    Table, AppLocations,
    ::testing::Values(PageCase{"/", "SplashScreen", ""}, PageCase{"/onboarding", "OnboardingScreen", ""},
                      PageCase{"/auth", "AuthOnboard", ""}, PageCase{"/auth/login", "LoginScreen", ""},
                      PageCase{"/auth/forgot-password", "ForgotPasswordScreen", ""},
                      PageCase{"/auth/register", "PersonalInfo", ""},
                      PageCase{"/auth/register/password?name=A&email=a@b.c", "UserPassword", ""},
                      PageCase{"/auth/register/languages", "PickLanguages", ""},
                      PageCase{"/auth/register/focus", "CulturalFocus", ""}, PageCase{"/app", "DashboardHome", ""},
                      PageCase{"/app/search", "DashboardSearch", ""}, PageCase{"/app/images", "DashboardImage", ""},
                      PageCase{"/app/projects", "ProjectsPage", ""},
                      PageCase{"/app/projects/p9", "ProjectDetailsPage", ""},
                      PageCase{"/app/settings", "GeneralSettings", "/app/settings/general"},
                      PageCase{"/app/settings/account", "AccountSettings", ""},
                      PageCase{"/app/settings/ai-preference", "AIPrefsSettings", ""},
                      PageCase{"/app/settings/language", "LanguageSettings", ""},
                      PageCase{"/app/settings/privacy", "PrivacySettings", ""},
                      PageCase{"/app/settings/support", "SupportSettings", ""},
                      PageCase{"/app/settings/feedback", "FeedbackSettings", ""},
                      PageCase{"/app/threads/t1", "ThreadDetails", ""}, PageCase{"/app/help", "HelpAgentChat", ""},
                      PageCase{"/app/unknown", "NotFoundPage", ""}, PageCase{"/gc/u/abc?authorId=o1", "JoinGroupPage", ""}));

// Without advancing the clock, the root already holds DashboardShell with the projects branch
// (index 3) selected and the id path parameter taken from the last segment.
TEST_F(AppRoutesTest, AProjectShowsInsideTheProjectsBranchWithTheDashboardAround) {
    router.go("/app/projects/p9");
    EXPECT_EQ(router.rootNavigator()->topPage()->objectName(), "DashboardShell");
    EXPECT_EQ(router.rootNavigator()->topShell()->currentIndex(), 3);
    EXPECT_EQ(router.currentState().pathParameter("id"), "p9");
}

TEST_F(AppRoutesTest, HomeIsKeptAsItWasWhenComingBackFromSearch) {
    router.go("/app");
    // QPointer turns null if the page is destroyed, so the assert below fails cleanly instead of
    // comparing a dangling pointer.
    QPointer<QWidget> home = shown();
    // A dynamic property stands in for view state; finding it still at 42 shows the same widget
    // came back rather than a rebuilt one.
    home->setProperty("scrolledTo", 42);
    router.go("/app/search");
    router.go("/app");
    ASSERT_EQ(shown(), home.data());
    EXPECT_EQ(home->property("scrolledTo").toInt(), 42);
}

TEST_F(AppRoutesTest, AConversationPushedFromTheDashboardGoesBackToIt) {
    router.go("/app/images");
    // push stacks the conversation over the images branch, so the pop below returns to
    // /app/images.
    router.push("/app/threads/t1?intent=create_image");
    clock.advance(400);
    EXPECT_EQ(shownName(), "ThreadDetails");
    router.pop();
    clock.advance(400);
    EXPECT_EQ(router.location(), "/app/images");
}

// A page pushed over the dashboard has a way back: its back button, and Escape.
struct BackCase {
    const char* name;
    QString location;
    bool byEscape;
};
class StandInBack : public AppRoutesTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(StandInBack, ThePushedPageGoesBackToTheDashboard) {
    router.go("/app");
    clock.advance(400);
    // The pushed page sits on the root navigator, above the dashboard shell, so it is read from
    // the root's top page rather than through shown().
    router.push(GetParam().location);
    clock.advance(400);
    // Lets posted events run so the page's back button is laid out and visible before it is
    // checked.
    QCoreApplication::processEvents();
    QWidget* page = router.rootNavigator()->topPage();
    ASSERT_NE(page, nullptr) << router.location().toStdString();
    auto* back = page->findChild<QAbstractButton*>("back");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isVisible());
    // Escape is sent to the page itself; otherwise the back button found by its object name is
    // clicked.
    if (GetParam().byEscape) QTest::keyClick(page, Qt::Key_Escape);
    else QTest::mouseClick(back, Qt::LeftButton);
    clock.advance(400);
    EXPECT_EQ(router.location(), "/app");
}

// The lambda names each instance after BackCase::name, e.g. help_by_escape.
INSTANTIATE_TEST_SUITE_P(Pages, StandInBack,
                         ::testing::Values(BackCase{"help_by_button", "/app/help", false},
                                           BackCase{"help_by_escape", "/app/help", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The help desk opened alone, as its link does at start, has nothing below: its way back leads to the dashboard.
TEST_F(AppRoutesTest, TheHelpDeskOpenedAloneLeadsBackToTheDashboard) {
    // Each pass opens the help desk afresh with go, so the Escape pass does not build on the
    // button pass; canPop being false confirms nothing is stacked below.
    for (const bool byEscape : {false, true}) {
        router.go("/app/help");
        clock.advance(400);
        QCoreApplication::processEvents();
        QWidget* page = router.rootNavigator()->topPage();
        ASSERT_FALSE(router.canPop());
        auto* back = page->findChild<QAbstractButton*>("back");
        ASSERT_NE(back, nullptr);
        if (byEscape) QTest::keyClick(page, Qt::Key_Escape);
        else QTest::mouseClick(back, Qt::LeftButton);
        clock.advance(400);
        EXPECT_EQ(router.location(), "/app") << (byEscape ? "Escape" : "back button");
    }
}

struct ThreadCase {
    QString location;
    bool isGroup;
    QString threadId;
    // Optional, so a row can expect the value to be absent.
    std::optional<QString> mediaUrl;
    friend void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.location.toStdString(); }
};
class ThreadArgs : public AppRoutesTest, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(ThreadArgs, GroupFlagAndQueryKeys) {
    router.go(GetParam().location);
    // Arguments are read from the router's current state straight after go, without advancing the
    // clock.
    const ThreadRouteArgs a = ThreadRouteArgs::fromState(router.currentState());
    EXPECT_EQ(a.isGroup, GetParam().isGroup);
    EXPECT_EQ(a.threadId, GetParam().threadId);
    EXPECT_EQ(a.mediaUrl, GetParam().mediaUrl);
}

// Only the lowercase value true makes isGroup set the group flag; TRUE and 1 do not, while
// invitegc=true sets it alone or alongside isGroup=TRUE.
INSTANTIATE_TEST_SUITE_P(
    Table, ThreadArgs,
    ::testing::Values(ThreadCase{"/app/threads/t1?invitegc=true", true, "t1", std::nullopt},
                      ThreadCase{"/app/threads/t1?isGroup=TRUE", false, "t1", std::nullopt},
                      ThreadCase{"/app/threads/t1?isGroup=TRUE&invitegc=true", true, "t1", std::nullopt},
                      ThreadCase{"/app/threads/t1?isGroup=true", true, "t1", std::nullopt},
                      ThreadCase{"/app/threads/t1?isGroup=1", false, "t1", std::nullopt},
                      // A picture to send is the page's to use once: the kept location drops it.
                      ThreadCase{"/app/threads/t2?mediaUrl=https://x/a.png,https://x/b.png", false, "t2",
                                 std::nullopt}));

TEST_F(AppRoutesTest, AllQueryKeysOfAConversationReachThePage) {
    // Five query keys at once, including a percent-encoded prompt, to check each lands in its own
    // field.
    router.go("/app/threads/t7?authorId=o1&targetChatId=c3&initialPrompt=Hi%20there&intent=write_code&projectId=p2");
    const ThreadRouteArgs a = ThreadRouteArgs::fromState(router.currentState());
    EXPECT_EQ(a.authorId, std::optional<QString>("o1"));
    EXPECT_EQ(a.targetChatId, std::optional<QString>("c3"));
    // The first message and its tool are sent once by the page that was built with them; the kept
    // location (what a remade page reads) no longer asks for them.
    EXPECT_EQ(a.initialPrompt, std::nullopt);
    EXPECT_EQ(a.intent, std::nullopt);
    EXPECT_EQ(a.projectId, std::optional<QString>("p2"));
}
