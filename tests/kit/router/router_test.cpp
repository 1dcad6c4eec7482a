#include "kit/overlay/modal_route.h"
#include "kit/router/freed_memory.h"
#include "kit/router/hero.h"
#include "kit/router/router.h"
#include "kit/router/shell_navigation.h"
#include "kit/router/shown_watch.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPixmapCache>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kit;

namespace {

// A page that shows its route's pattern and keeps what was typed into it.
QWidget* page(const RouteState& s) {
    auto* w = new QLabel(s.fullPath);
    w->setObjectName(s.fullPath);
    return w;
}

QWidget* frame(const QString& name, QWidget* child) {
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* l = new QVBoxLayout(w);
    l->addWidget(child);
    return w;
}

std::vector<RouteNode> table() {
    std::vector<RouteNode> settings;
    settings.push_back(RouteNode::redirectRoute("/app/settings", [](const RouteState&) {
        return std::optional<QString>("/app/settings/general");
    }));
    settings.push_back(RouteNode::route("/app/settings/general", page));
    settings.push_back(RouteNode::route("/app/settings/account", page));

    std::vector<RouteNode> branch0, branch1, branch2, branch3;
    branch0.push_back(RouteNode::route("/app", page, PageKind::Plain));
    branch1.push_back(RouteNode::route("/app/search", page, PageKind::Plain));
    branch2.push_back(RouteNode::route("/app/projects", page, PageKind::Plain, {RouteNode::route(":id", page, PageKind::Plain)}));
    branch3.push_back(RouteNode::shell([](const RouteState&, QWidget* child) { return frame("SettingsFrame", child); },
                                       std::move(settings)));

    std::vector<RouteNode> routes;
    routes.push_back(RouteNode::route("/", page).named("/"));
    routes.push_back(RouteNode::route("/login", page).named("/login"));
    routes.push_back(RouteNode::statefulShell(
        [](const RouteState&, ShellNavigation* nav) { return frame("DashboardFrame", nav->view()); },
        {std::move(branch0), std::move(branch1), std::move(branch2), std::move(branch3)}));
    routes.push_back(RouteNode::route("/app/threads/:threadId", page).named("/app/threads/:threadId"));
    routes.push_back(RouteNode::redirectRoute("/loop-a", [](const RouteState&) { return std::optional<QString>("/loop-b"); }));
    routes.push_back(RouteNode::redirectRoute("/loop-b", [](const RouteState&) { return std::optional<QString>("/loop-a"); }));
    return routes;
}

class RouterTest : public ::testing::Test {
protected:
    ScopedManualClock clock;
    QWidget window;
    NavigatorKey key;
    Router router{table(), "/", &key};
    void SetUp() override {
        window.resize(1000, 700);
        auto* l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(router.rootNavigator());
        window.show();
    }
    void settle() { clock.advance(400); }
    // The page widget the location shows now (innermost navigator's top page).
    QWidget* shown() {
        Navigator* nav = router.rootNavigator();
        while (nav->topShell() && nav->topShell()->currentNavigator()->depth() > 0) nav = nav->topShell()->currentNavigator();
        return nav->topPage();
    }
    ShellNavigation* dashboard() { return router.rootNavigator()->topShell(); }
};

}  // namespace

TEST_F(RouterTest, StartsAtTheInitialLocationAndKeepsTheRootKey) {
    EXPECT_EQ(router.location(), "/");
    EXPECT_EQ(key.navigator(), router.rootNavigator());
    EXPECT_EQ(shown()->objectName(), "/");
}

TEST_F(RouterTest, PathParametersAndQueryKeysReachThePage) {
    router.go("/app/threads/t%201?isGroup=true&mediaUrl=https://a/x.png,https://b/y.png&empty=");
    const RouteState s = router.currentState();
    EXPECT_EQ(s.fullPath, "/app/threads/:threadId");
    EXPECT_EQ(s.pathParameter("threadId"), "t 1");
    EXPECT_EQ(s.query("isGroup"), std::optional<QString>("true"));
    EXPECT_EQ(s.query("mediaUrl"), std::optional<QString>("https://a/x.png,https://b/y.png"));
    EXPECT_EQ(s.query("empty"), std::optional<QString>(""));
    EXPECT_EQ(s.query("absent"), std::nullopt);
}

struct NotFoundCase {
    QString location;
    friend void PrintTo(const NotFoundCase& c, std::ostream* os) { *os << c.location.toStdString(); }
};
class RouterNotFound : public RouterTest, public ::testing::WithParamInterface<NotFoundCase> {};
TEST_P(RouterNotFound, ShowsTheBuiltInPageWithoutRedirecting) {
    router.go(GetParam().location);
    settle();
    EXPECT_EQ(shown()->objectName(), "NotFoundPage");
    EXPECT_EQ(router.location(), GetParam().location);
}
INSTANTIATE_TEST_SUITE_P(Locations, RouterNotFound,
                         ::testing::Values(NotFoundCase{"/nowhere"}, NotFoundCase{"/app/threads"},
                                           NotFoundCase{"/app/search/more"}, NotFoundCase{"/loop-a"}));

TEST_F(RouterTest, SettingsRootLandsOnGeneralInsideItsInnerShell) {
    router.go("/app/settings");
    EXPECT_EQ(router.location(), "/app/settings/general");
    ASSERT_NE(dashboard(), nullptr);
    EXPECT_EQ(dashboard()->currentIndex(), 3);
    EXPECT_EQ(router.rootNavigator()->topPage()->objectName(), "DashboardFrame");
    EXPECT_EQ(dashboard()->currentNavigator()->topPage()->objectName(), "SettingsFrame");
    router.go("/app/settings/account");
    EXPECT_EQ(shown()->objectName(), "/app/settings/account");
}

TEST_F(RouterTest, SwitchingBranchesKeepsEachBranchsPagesAsTheyWere) {
    router.go("/app");
    QPointer<QWidget> home = shown();
    static_cast<QLabel*>(home.data())->setText("typed into home");
    router.go("/app/projects/42");
    EXPECT_EQ(router.currentState().pathParameter("id"), "42");
    EXPECT_EQ(dashboard()->currentNavigator()->depth(), 2);  // the list below the project
    router.go("/app/search");
    router.go("/app");
    EXPECT_EQ(shown(), home.data());
    EXPECT_EQ(static_cast<QLabel*>(home.data())->text(), "typed into home");
    EXPECT_TRUE(home->isVisibleTo(&window));
    // Back to the projects branch through the shell: its last location comes back.
    dashboard()->goBranch(2);
    EXPECT_EQ(router.location(), "/app/projects/42");
    dashboard()->goBranch(2, true);
    EXPECT_EQ(router.location(), "/app/projects");
    dashboard()->goBranch(3);  // never shown yet: its first location (redirected)
    EXPECT_EQ(router.location(), "/app/settings/general");
}

TEST_F(RouterTest, APushedConversationCoversTheShellAndGoingBackReturnsToIt) {
    router.go("/app/search");
    QPointer<QWidget> search = shown();
    router.push("/app/threads/t1");
    settle();
    EXPECT_EQ(router.location(), "/app/threads/t1");
    EXPECT_EQ(router.rootNavigator()->depth(), 2);
    EXPECT_TRUE(router.canPop());
    EXPECT_TRUE(router.pop());
    settle();
    EXPECT_EQ(router.location(), "/app/search");
    EXPECT_EQ(shown(), search.data());
    // Going to a conversation replaces the dashboard instead.
    router.go("/app/threads/t2");
    settle();
    EXPECT_EQ(router.rootNavigator()->depth(), 1);
    EXPECT_FALSE(router.canPop());
    EXPECT_TRUE(search.isNull());
}

// A page's one-time arguments reach it when it is built, and are not kept in the location: a page made
// again from the location (every page remade, as a new interface language does) gets none of them.
TEST(RouterOneTimeQuery, IsGivenOnceAndNeverKeptInTheLocation) {
    ScopedManualClock clock;
    QList<QMap<QString, QString>> built;
    std::vector<RouteNode> routes;
    routes.push_back(RouteNode::route("/", page));
    routes.push_back(RouteNode::route("/t/:id", [&built](const RouteState& s) {
                         built.append(s.queryParameters);
                         return page(s);
                     }).consumedOnce({"send", "files"}));
    Router router(std::move(routes));
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    l->addWidget(router.rootNavigator());
    window.show();
    for (const bool pushed : {false, true}) {
        SCOPED_TRACE(pushed ? "pushed" : "gone to");
        built.clear();
        router.go("/");
        const QString location = "/t/7?keep=a%26b&send=Hello%20there&files=https%3A%2F%2Fx%2Fa.png#top";
        if (pushed) router.push(location);
        else router.go(location);
        clock.advance(400);
        ASSERT_EQ(built.size(), 1);
        EXPECT_EQ(built[0].value("send"), "Hello there");
        EXPECT_EQ(built[0].value("files"), "https://x/a.png");
        EXPECT_EQ(router.location(), "/t/7?keep=a%26b#top");
        EXPECT_EQ(router.currentState().query("send"), std::nullopt);
        EXPECT_EQ(router.currentState().query("keep"), std::optional<QString>("a&b"));
        router.remake();
        clock.advance(400);
        ASSERT_EQ(built.size(), 2);
        EXPECT_FALSE(built[1].contains("send"));
        EXPECT_FALSE(built[1].contains("files"));
        EXPECT_EQ(built[1].value("keep"), "a&b");
    }
    delete router.rootNavigator();
}

// What the page a widget lies on is doing: covered by a pushed page, left for another branch, or shown.
TEST_F(RouterTest, AShownWatchFollowsThePageBeingCoveredLeftAndShownAgain) {
    router.go("/app/search");
    settle();
    QList<bool> changes;
    auto* watch = new ShownWatch(shown(), [&changes](bool isShown) { changes << isShown; });
    EXPECT_TRUE(watch->isShown());
    router.push("/app/threads/t1");
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, QList<bool>{false});
    router.pop();
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    router.go("/app");   // another branch
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, (QList<bool>{false, true, false}));
    EXPECT_FALSE(watch->isShown());
}

TEST_F(RouterTest, PopGoesBackInTheInnermostNavigatorFirst) {
    router.go("/app/projects/7");
    EXPECT_TRUE(router.pop());
    EXPECT_EQ(router.location(), "/app/projects");
    EXPECT_FALSE(router.pop());
}

TEST_F(RouterTest, AnimatedPagesFadeAndSlideIn200MsAndOut150Ms) {
    router.go("/app");
    router.push("/app/threads/t1");
    Navigator* root = router.rootNavigator();
    QWidget* surface = root->topPage()->parentWidget();
    clock.advance(100);
    EXPECT_TRUE(root->isTransitioning());
    EXPECT_GT(surface->x(), 0);
    EXPECT_LE(surface->x(), qRound(0.04 * 1000));
    clock.advance(100 + Animation::kFrameMs);
    EXPECT_FALSE(root->isTransitioning());
    EXPECT_EQ(surface->x(), 0);

    QPointer<QWidget> leaving = root->topPage();
    router.pop();
    clock.advance(140);
    EXPECT_FALSE(leaving.isNull());
    EXPECT_TRUE(root->isTransitioning());
    clock.advance(10 + Animation::kFrameMs);
    EXPECT_TRUE(leaving.isNull());
    EXPECT_FALSE(root->isTransitioning());
}

// The allocator keeps what closed pages freed unless asked: the router asks once navigation has been
// quiet, after the closed pages are really gone, and once for a burst of navigations.
TEST_F(RouterTest, ClosedPagesMemoryIsHandedBackOnceNavigationIsQuiet) {
    std::vector<bool> closedPageGoneAtRelease;
    QPointer<QWidget> closed;
    setFreedMemoryReleaser([&] { closedPageGoneAtRelease.push_back(closed.isNull()); });
    router.go("/app");
    settle();
    for (int i = 0; i < 3; ++i) {
        router.push(QString("/app/threads/t%1").arg(i));
        settle();
        closed = router.rootNavigator()->topPage();
        router.pop();
        settle();
    }
    router.go("/app/settings/account");
    router.go("/app/settings/general");
    EXPECT_TRUE(closedPageGoneAtRelease.empty());  // not while the user is moving about
    clock.advance(Router::kReleaseMemoryAfterMs);
    EXPECT_EQ(closedPageGoneAtRelease, std::vector<bool>{true});
    clock.advance(10 * Router::kReleaseMemoryAfterMs);
    EXPECT_EQ(closedPageGoneAtRelease.size(), 1u);  // nothing new closed: no second walk of the heaps
    setFreedMemoryReleaser({});
}

// Handing memory back empties Qt's shared picture cache too (widgets with a shadow or a fade leave their
// last drawn picture there for as long as they live); such a widget is drawn alike afterwards.
TEST(FreedMemory, HandingBackEmptiesTheSharedPictureCache) {
    setFreedMemoryReleaser([] {});
    QWidget frame;
    frame.resize(80, 80);
    auto* card = new QLabel(QStringLiteral("card"), &frame);
    card->setGeometry(20, 20, 40, 40);
    card->setAutoFillBackground(true);
    card->setGraphicsEffect(new QGraphicsDropShadowEffect(card));
    const QImage drawn = frame.grab().toImage();
    const QPixmapCache::Key left = QPixmapCache::insert(QPixmap(16, 16));
    QPixmap found;
    ASSERT_TRUE(QPixmapCache::find(left, &found));

    releaseFreedMemory();
    EXPECT_FALSE(QPixmapCache::find(left, &found));
    EXPECT_EQ(frame.grab().toImage(), drawn);
    setFreedMemoryReleaser({});
}

// A face only a closed page used (code in an answer) is let go when memory is handed back: its font
// file is no longer mapped. Text still shown, and that face met again, draw as before.
TEST(FreedMemory, HandingBackLetsGoOfTheFontsOnlyClosedPagesUsed) {
    const QString family = QStringLiteral("DejaVu Sans Mono");
    if (!QFontDatabase::families().contains(family)) GTEST_SKIP() << "no " << family.toStdString() << " here";
    const auto mapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("DejaVuSansMono");
    };
    setFreedMemoryReleaser([] {});
    releaseFreedMemory();
    ASSERT_FALSE(mapped());
    QLabel stays(QStringLiteral("Recent threads"));
    stays.resize(200, 40);
    const QImage staysDrawn = stays.grab().toImage();
    QFont code(family, 15);
    code.setItalic(true);
    QImage codeDrawn;
    {
        QLabel closed(QStringLiteral("return x;"));
        closed.setFont(code);
        closed.resize(200, 40);
        codeDrawn = closed.grab().toImage();
    }
    ASSERT_TRUE(mapped());

    releaseFreedMemory();
    EXPECT_FALSE(mapped());
    EXPECT_EQ(stays.grab().toImage(), staysDrawn);
    QLabel again(QStringLiteral("return x;"));
    again.setFont(code);
    again.resize(200, 40);
    EXPECT_EQ(again.grab().toImage(), codeDrawn);
    setFreedMemoryReleaser({});
}

TEST_F(RouterTest, ObserversReportScreenViewsAndTheLocationIsAnnounced) {
    QStringList views;
    ScreenViewObserver observer([&](const QString& name) { views << name; });
    router.addObserver(&observer);
    QSignalSpy spy(&router, &Router::locationChanged);
    router.go("/login");
    router.go("/login");  // same place: nothing new
    router.push("/app/threads/t9");
    router.pop();
    settle();
    EXPECT_EQ(views, (QStringList{"/login", "/app/threads/:threadId", "/login"}));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(1).at(0).toString(), "/app/threads/t9");
}

namespace {

// A page with a mark tagged "hero" at the given place (and one untagged mark that never flies).
// A dialog belongs to the page it was opened from: when the router replaces that page (another page,
// another branch), the dialog goes with it instead of staying on screen with buttons that answer for
// nothing. Dialogs of pages that stay, and dialogs over a pushed page, stay.
struct DialogOwnerCase {
    const char* name;
    const char* from;       // the location shown when the dialog opens
    bool fromShell;         // opened from the dashboard frame instead of the page
    const char* then;       // where the router goes next
    bool push;              // push instead of go
    bool stays;
    friend void PrintTo(const DialogOwnerCase& c, std::ostream* os) { *os << c.name; }
};
class DialogOwner : public RouterTest, public ::testing::WithParamInterface<DialogOwnerCase> {};

TEST_P(DialogOwner, ReplacingThePageRemovesItsDialog) {
    const DialogOwnerCase& c = GetParam();
    auto* overlay = new Overlay(&window);
    router.go(c.from);
    settle();
    QWidget* opener = c.fromShell ? router.rootNavigator()->topPage() : shown();
    ASSERT_NE(opener, nullptr);
    ModalOptions options;
    options.opener = opener;
    auto* agree = new QPushButton("Agree");
    QPointer<ModalRoute> route = ModalRoute::open(overlay, options, agree);
    QVariant result = QString("open");
    auto waiting = route->result().then([&](QVariant v) { result = v; });
    settle();

    if (c.push) router.push(c.then);
    else router.go(c.then);
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(!route.isNull(), c.stays);
    if (c.stays) {
        EXPECT_EQ(result, QVariant(QString("open")));
        route->close();
        settle();
        QCoreApplication::processEvents();  // the waiter resumes on a later turn: within this test
        EXPECT_FALSE(result.isValid());
    } else {
        EXPECT_FALSE(result.isValid());  // dismissed, not agreed
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locations, DialogOwner,
    ::testing::Values(DialogOwnerCase{"anotherPage", "/", false, "/login", false, false},
                      DialogOwnerCase{"anotherBranch", "/app/projects", false, "/app/search", false, false},
                      DialogOwnerCase{"aConversationOverTheDashboard", "/app/search", false, "/app/threads/t1", false, false},
                      DialogOwnerCase{"childPageOverTheOpener", "/app/projects", false, "/app/projects/7", false, false},
                      DialogOwnerCase{"shellStaysAcrossBranches", "/app", true, "/app/search", false, true},
                      DialogOwnerCase{"sameLocationAgain", "/app/search", false, "/app/search", false, true},
                      DialogOwnerCase{"pushKeepsIt", "/app/search", false, "/app/threads/t1", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RouterTest, ADialogWhoseOpenerIsDeletedGoesToo) {
    auto* overlay = new Overlay(&window);
    auto* opener = new QWidget(&window);
    ModalOptions options;
    options.opener = opener;
    QPointer<ModalRoute> route = ModalRoute::open(overlay, options, new QPushButton("Agree"));
    settle();
    delete opener;
    settle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(route.isNull());
}

QWidget* heroPage(const RouteState& s, QPoint at) {
    auto* w = new QWidget;
    w->setObjectName(s.fullPath);
    auto* mark = new QWidget(w);
    mark->setObjectName("mark");
    mark->setGeometry(QRect(at, QSize(48, 48)));
    Hero::tag(mark, "hero");
    auto* plain = new QWidget(w);
    plain->setGeometry(QRect(at + QPoint(60, 0), QSize(10, 10)));
    return w;
}

class HeroTest : public ::testing::Test {
protected:
    static std::vector<RouteNode> routes() {
        std::vector<RouteNode> r;
        r.push_back(RouteNode::route("/a", [](const RouteState& s) { return heroPage(s, {100, 40}); }));
        r.push_back(RouteNode::route("/b", [](const RouteState& s) { return heroPage(s, {300, 440}); }));
        r.push_back(RouteNode::route("/plain", page));
        return r;
    }
    ScopedManualClock clock;
    QWidget window;
    Router router{routes(), "/a"};
    void SetUp() override {
        window.resize(800, 600);
        auto* l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(router.rootNavigator());
        window.show();
        QApplication::processEvents();
    }
    HeroFlight* flight() { return router.rootNavigator()->findChild<HeroFlight*>("heroFlight:hero"); }
    QWidget* mark(const char* page) {
        QWidget* p = router.rootNavigator()->findChild<QWidget*>(page);
        return p ? p->findChild<QWidget*>("mark") : nullptr;
    }
    static bool concealed(QWidget* w) {
        auto* e = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        return e && e->opacity() == 0.0;
    }
};

}  // namespace

// Pushing glides the mark from its place on the old page to its place on the new one, both marks
// hidden meanwhile; going back glides it home again; it lands where it belongs with both marks shown.
TEST_F(HeroTest, TheTaggedMarkGlidesBetweenThePagesBothWays) {
    router.push("/b");
    ASSERT_TRUE(flight());
    EXPECT_EQ(flight()->fromRect(), QRectF(100, 40, 48, 48));
    EXPECT_EQ(flight()->toRect(), QRectF(300, 440, 48, 48));
    EXPECT_TRUE(concealed(mark("/a")));
    EXPECT_TRUE(concealed(mark("/b")));
    clock.advance(Navigator::kEnterMs / 2);
    const QRectF mid = flight()->flightRect();
    EXPECT_GT(mid.x(), 100);
    EXPECT_LT(mid.x(), 300);
    EXPECT_GT(mid.y(), 40);
    EXPECT_LT(mid.y(), 440);
    EXPECT_TRUE(flight()->geometry().contains(mid.toAlignedRect()));
    clock.advance(Navigator::kEnterMs);
    EXPECT_EQ(flight(), nullptr);
    EXPECT_EQ(mark("/b")->graphicsEffect(), nullptr);

    router.pop();
    ASSERT_TRUE(flight());
    EXPECT_EQ(flight()->flightRect(), QRectF(300, 440, 48, 48));
    clock.advance(Navigator::kExitMs / 2);
    EXPECT_LT(flight()->flightRect().y(), 440);
    EXPECT_GT(flight()->flightRect().y(), 40);
    clock.advance(Navigator::kExitMs);
    EXPECT_EQ(flight(), nullptr);
    EXPECT_EQ(mark("/a")->graphicsEffect(), nullptr);
}

TEST_F(HeroTest, APageWithoutTheTagMakesNoFlightAndAnInterruptedOneLands) {
    router.push("/plain");
    EXPECT_EQ(flight(), nullptr);
    EXPECT_EQ(mark("/a")->graphicsEffect(), nullptr);
    clock.advance(400);
    router.go("/a");
    clock.advance(400);
    router.push("/b");
    ASSERT_TRUE(flight());
    router.rootNavigator()->finishTransitions();   // e.g. another navigation right away
    EXPECT_EQ(flight(), nullptr);
    EXPECT_EQ(mark("/b")->graphicsEffect(), nullptr);
}
