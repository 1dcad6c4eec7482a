/*
 * Drives the dashboard's widgets through a manual clock inside a sized root window. It covers the
 * foreground banner's timed entry, stay and exit; the guest card and thread menus staying inside
 * their space; the thread history list's grouping and row links; the dashboard layout's collapse,
 * narrow-window drawer and right-to-left mirroring; and which animated widgets keep timers alive.
 * Each test builds widgets under a testsupport::RootView, shows it and processes events, then
 * steps kit::ScopedManualClock so timers and animations move by exact milliseconds instead of wall
 * time. Parameterised suites run one check across window sizes, account kinds, menus and animated
 * widgets.
 */
#include "../../core/app_test_support.h"

#include "app/components/dashboard/account_popover.h"
#include "app/components/dashboard/anonymous_user.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/dashboard/group_chat_header_panel.h"
#include "app/components/dashboard/menu_panel.h"
#include "app/components/dashboard/thread_history_list.h"
#include "app/components/dashboard/thread_item_menu.h"
#include "app/components/dashboard/thread_list_item.h"
#include "app/components/notifications/foreground_notification_banner.h"
#include "app/models/document_fields.h"
#include "app/services/google_access.h"
#include "kit/async/clock.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Counts how often the tap and dismiss callbacks handed to showIn run, so tests can prove each
// action fires the expected number of times and no more.
class BannerTest : public ::testing::Test {
protected:
    // Declared before root, so it is constructed before the window and its widgets and destroyed
    // after them.
    kit::ScopedManualClock clock;
    testsupport::RootView root{QSize(1024, 900)};
    int taps = 0;
    int dismissals = 0;

    // Shows the root first so the banner goes into a visible overlay. An empty image string means
    // no picture. The tap callback bumps taps and the dismiss callback bumps dismissals.
    ForegroundNotificationBanner* show(const QString& image = {}) {
        root.show();
        return ForegroundNotificationBanner::showIn(root.overlay(), u"New message"_s, u"Hello there"_s, image,
                                                    [this] { ++taps; }, [this] { ++dismissals; });
    }
};

// Walks the whole timeline: the entry lasts kEntryMs, the stay ends kShownMs after showing, and
// the exit then runs to the dismiss callback.
TEST_F(BannerTest, DropsInThenLeavesAfterFiveSecondsAndDismissesOnce) {
    auto* banner = show();
    EXPECT_DOUBLE_EQ(banner->cardShift(), -200.0);   // starts above the window
    clock.advance(BannerMotion::kEntryMs);
    // Half a pixel of slack allows for where the entry curve lands on its last frame.
    EXPECT_NEAR(banner->cardShift(), 0.0, 0.5);
    // Total elapsed is now kEntryMs + (kShownMs - kEntryMs - 1) = kShownMs - 1, one millisecond
    // before the stay ends.
    clock.advance(BannerMotion::kShownMs - BannerMotion::kEntryMs - 1);
    EXPECT_FALSE(banner->isLeaving());
    // This brings elapsed to exactly kShownMs, so the exit must start on that tick and not later.
    clock.advance(1);
    EXPECT_TRUE(banner->isLeaving());
    // The exit is expected to finish within kEntryMs; the extra 50 ms covers the last frame.
    clock.advance(BannerMotion::kEntryMs + 50);
    EXPECT_EQ(dismissals, 1);
    // A late drag past the threshold must not run the dismiss action a second time.
    banner->dragUpdate(-80);
    // The value passed to dragEnd is 0 here, as in the swipe test where an 80-pixel-scale pull
    // already made the banner leave.
    banner->dragEnd(0);
    clock.advance(2 * BannerMotion::kEntryMs);
    EXPECT_EQ(dismissals, 1);
}

// A 20-pixel upward drag does not count as a swipe, even with -100 passed to dragEnd. The offset
// returns to zero and the stay timer keeps counting from the original arrival.
TEST_F(BannerTest, DragThatSpringsBackKeepsTheTimer) {
    auto* banner = show();
    clock.advance(1000);
    banner->dragUpdate(-20);
    banner->dragEnd(-100);
    EXPECT_FALSE(banner->isLeaving());
    EXPECT_DOUBLE_EQ(banner->motion().dragOffset(), 0.0);
    // Elapsed is 1000 + 4000 ms since show, so the drag neither restarted nor stretched the stay.
    clock.advance(4000);   // still five seconds after it arrived
    EXPECT_TRUE(banner->isLeaving());
}

// A 40-pixel upward drag, with 0 passed to dragEnd, crosses the swipe threshold. The 20 vs 40
// pixel cases bracket where that threshold lies.
TEST_F(BannerTest, SwipeUpLeavesAtOnce) {
    auto* banner = show();
    clock.advance(1000);
    // Starts the drag 1000 ms after show, after the entry, so the swipe, not the timer, is what
    // makes it leave.
    banner->dragUpdate(-40);
    banner->dragEnd(0);
    EXPECT_TRUE(banner->isLeaving());
    clock.advance(BannerMotion::kEntryMs + 20);
    EXPECT_EQ(dismissals, 1);
    clock.advance(10'000);   // the cancelled timer stays quiet
    EXPECT_EQ(dismissals, 1);
}

// A tap runs the tap action once and cancels the stay timer. Even ten seconds later the banner has
// not begun to leave and no dismissal has run.
TEST_F(BannerTest, TapRunsTheActionAndStopsTheTimer) {
    auto* banner = show();
    clock.advance(500);
    // Click point: horizontally centred, 10 px above the vertical middle.
    const QPoint centre(banner->width() / 2, banner->height() / 2 - 10);
    // The click lands 500 ms after show, while the card may still be on its way in.
    QTest::mouseClick(banner, Qt::LeftButton, {}, centre);
    EXPECT_EQ(taps, 1);
    clock.advance(10'000);
    EXPECT_FALSE(banner->isLeaving());
    EXPECT_EQ(dismissals, 0);
}

// Each show() call opens another banner. No image is given by default, and an empty string means
// none. Any non-empty source counts as an image, even a path that does not exist.
TEST_F(BannerTest, ImageOnlyWhenGivenAndTextsCut) {
    EXPECT_FALSE(show()->hasImage());
    EXPECT_FALSE(show(u""_s)->hasImage());
    EXPECT_TRUE(show(u"file:///nowhere/pic.png"_s)->hasImage());
    root.show();
    // The title is 300 characters and the body is "word " repeated 400 times (2000 characters),
    // far more than either label can hold.
    auto* banner = ForegroundNotificationBanner::showIn(root.overlay(), QString(300, u'T'), u"word "_s.repeated(400), {},
                                                        [] {}, [] {});
    // Lets the layout give the labels their widths before the elided texts and heights are read.
    QApplication::processEvents();
    EXPECT_TRUE(banner->titleLabel()->text().endsWith(u"…"_s));
    EXPECT_TRUE(banner->bodyLabel()->text().endsWith(u"…"_s));
    const QFontMetrics bm(banner->bodyLabel()->font());
    // The body may use at most two lines. For example, with a 17 px line spacing its height for
    // its width must stay within 2*17 + 2 = 36 px; the 2 px is rounding slack.
    EXPECT_LE(banner->bodyLabel()->heightForWidth(banner->bodyLabel()->width()), 2 * bm.lineSpacing() + 2);
}

struct GuestCardCase {
    QSize window;
};
class GuestCardFits : public ::testing::TestWithParam<GuestCardCase> {};
// Puts the guest card in a 280 px side bar with 16 px margins on each side, so the card is 248 px
// wide. It then checks that the panel size for that width fits and that the create-account button
// lies within the card's box.
TEST_P(GuestCardFits, InsideTheSideBar) {
    testsupport::RootView root(GetParam().window);
    auto* sidebar = new QWidget(&root);
    sidebar->setGeometry(0, 0, 280, GetParam().window.height());
    auto* card = new AnonymousUser(sidebar);
    // Starts at height 10 so the first layout pass, not this value, decides how tall the card
    // needs to be.
    card->setGeometry(16, 300, 280 - 32, 10);
    root.show();
    QApplication::processEvents();
    // Height is read after the layout pass, so whatever height the card took is kept while its
    // width is reset to 248.
    card->resize(280 - 32, card->height());
    QApplication::processEvents();
    // panelSize must not ask for more than the 248 px it is offered at this window size.
    EXPECT_LE(AnonymousUser::panelSize(GetParam().window, 248).width(), 248);
    const QRect button = card->createAccountButton()->geometry();
    EXPECT_GE(button.left(), 0);
    EXPECT_LE(button.right(), card->width());
    EXPECT_LE(button.bottom(), card->height());
}
// Covers a mid, a large and a small window; 840x600 is the smallest of the three.
INSTANTIATE_TEST_SUITE_P(Windows, GuestCardFits,
                         ::testing::Values(GuestCardCase{{1024, 900}}, GuestCardCase{{1600, 1000}},
                                           GuestCardCase{{840, 600}}));

// Every menu test opens from a plain 24x24 widget placed at (240, 200) as its anchor.
class ThreadMenuTest : public ::testing::Test {
protected:
    testsupport::RootView root{QSize(1024, 900)};
    QWidget* button = nullptr;
    void SetUp() override {
        button = new QWidget(&root);
        button->setGeometry(240, 200, 24, 24);
        root.show();
    }
};

TEST_F(ThreadMenuTest, EntryClosesTheMenuThenRunsWithTheTarget) {
    // Target fields are owner id, thread id, title and two flags. The last flag is the group flag,
    // as rowMenu passes it.
    auto* menu = ThreadItemMenu::open(button, {u"owner"_s, u"t1"_s, u"Title"_s, false, true}, false);
    QApplication::processEvents();
    std::optional<threadmenu::Action> got;
    QString thread;
    // The slot records both the action and the target's thread id, proving the signal carries the
    // row it was opened for.
    QObject::connect(menu, &ThreadItemMenu::chosen, [&](threadmenu::Action a, const ThreadItemMenu::Target& t) {
        got = a;
        thread = t.threadId;
    });
    // QPointer clears itself when the menu is deleted. Because the deletion is deferred,
    // sendPostedEvents with DeferredDelete is needed before the check.
    QPointer<ThreadItemMenu> guard(menu);
    // Clicks the middle of the Leave entry's own rect, so the hit test and the drawn layout must
    // agree.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(threadmenu::Action::Leave).center());
    EXPECT_EQ(got, threadmenu::Action::Leave);
    EXPECT_EQ(thread, u"t1"_s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ThreadMenuTest, MoreOpensThePanelAndBackgroundCloses) {
    // Before "More" is opened, its entries such as Files have no rect, and a null rect stands for
    // an entry that is not shown.
    auto* menu = ThreadItemMenu::open(button, {u"o"_s, u"t"_s, u"x"_s, false, false}, true);
    QApplication::processEvents();
    EXPECT_TRUE(menu->entryRect(threadmenu::Action::Files).isNull());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(threadmenu::Action::More).center());
    EXPECT_TRUE(menu->moreOpen());
    EXPECT_FALSE(menu->entryRect(threadmenu::Action::Files).isNull());
    EXPECT_TRUE(menu->entryRect(threadmenu::Action::Members).isNull());   // one-to-one: no members
    QPointer<ThreadItemMenu> guard(menu);
    // A click far away at (900, 800), outside both panels, counts as a background click and closes
    // the menu.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(900, 800));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ThreadMenuTest, EscapeClosesTheMenuAndTheAccountPopover) {
    // Both layers open from the same anchor. Each one is then closed by Escape in turn, and its
    // deferred deletion is flushed.
    QPointer<QWidget> layers[] = {ThreadItemMenu::open(button, {u"o"_s, u"t"_s, u"x"_s, false, false}, false),
                                  AccountPopover::open(button, new QLabel(u"Account"_s))};
    // Taken by reference so isNull sees the pointer clear when that layer is deleted.
    for (QPointer<QWidget>& layer : layers) {
        QApplication::processEvents();
        ASSERT_FALSE(layer.isNull());
        QTest::keyClick(layer.data(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(layer.isNull());
    }
}

// The list starts in Waiting before any snapshot arrives, becomes Empty on an empty snapshot, and
// groups rows under day headings measured from the given now. A row click emits its thread link,
// and an error clears the rows.
TEST(ThreadHistoryListTest, LiveResultsRegroupAndRowsOpenTheirThread) {
    testsupport::RootView root(QSize(1024, 900));
    auto* list = new ThreadHistoryList(u"me"_s, false, &root);
    list->setGeometry(0, 0, 280, 600);
    root.show();
    EXPECT_EQ(list->state(), ThreadHistoryList::State::Waiting);
    const QDateTime now(QDate(2025, 6, 15), QTime(12, 0));
    list->setThreads({}, now);
    EXPECT_EQ(list->state(), ThreadHistoryList::State::Empty);
    // Builds creation timestamps relative to the fixed now, so grouping never depends on the real
    // date. ts(3) is three days earlier and lands under "Last Week".
    const auto ts = [&](int daysAgo) { return docfields::timestampFromDateTime(now.addDays(-daysAgo)); };
    list->setThreads({{u"a"_s, {{u"title"_s, u"Alpha"_s}, {u"createdAt"_s, ts(0)}}}}, now);
    EXPECT_EQ(list->headings(), QStringList{u"Today"_s});
    // A thread created elsewhere arrives with the next snapshot.
    list->setThreads({{u"g"_s, {{u"title"_s, u"Group"_s}, {u"isGroup"_s, true}, {u"userId"_s, u"boss"_s},
                                {u"createdAt"_s, ts(3)}}},
                      {u"a"_s, {{u"title"_s, u"Alpha"_s}, {u"createdAt"_s, ts(0)}}}},
                     now);
    EXPECT_EQ(list->headings(), (QStringList{u"Last Week"_s, u"Today"_s}));
    // Each setThreads replaces the rows with the snapshot, so thread "a" appears once, not twice.
    ASSERT_EQ(list->items().size(), 2);
    QString opened;
    QObject::connect(list, &ThreadHistoryList::openRequested, [&](const QString& l) { opened = l; });
    ThreadListItem* group = nullptr;
    // Finds the row by id instead of by position, so the check does not rely on the order of rows.
    for (auto* item : list->items())
        if (item->thread().id == u"g"_s) group = item;
    ASSERT_NE(group, nullptr);
    // Lets the rows get their geometry before the click.
    QApplication::processEvents();
    QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(20, group->height() / 2));
    // The link carries the thread id, the userId field as authorId, and isGroup=true for a group
    // thread.
    EXPECT_EQ(opened, u"/app/threads/g?authorId=boss&isGroup=true"_s);
    list->setError();
    // An error drops every row, including those shown before it.
    EXPECT_TRUE(list->items().isEmpty());
}

}  // namespace

#include "app/components/dashboard/collapsed_sidebar_rail.h"
#include "app/components/dashboard/dashboard_drawer.h"
#include "app/components/dashboard/dashboard_layout.h"

namespace {

// Gives the layout a body widget, a user id u1 and a member (non-guest) account. The side bar,
// rail and mobile drawer name themselves after the user id, as the objectName checks below expect.
class LayoutTest : public ::testing::Test {
protected:
    kit::ScopedManualClock clock;
    testsupport::RootView root{QSize(1024, 800)};
    DashboardLayout* layout = nullptr;
    void SetUp() override {
        layout = new DashboardLayout(nullptr, new QWidget, &root);
        layout->setGeometry(root.rect());
        layout->setUser(u"u1"_s, AccountSnapshot{u"Ada"_s, u"ada@x.org"_s, std::nullopt, false});
        root.show();
        QApplication::processEvents();
    }
};

// Collapsing hides the divider at once. The width then runs from 280 to 60: at 125 ms it lies
// strictly between the two, while the drawer keeps its full 280 px and is only clipped. By 325 ms
// the width is 60 and the rail has replaced the drawer. Expanding reverses this within 300 ms.
TEST_F(LayoutTest, CollapseAnimatesTheWidthAndDropsTheDivider) {
    EXPECT_EQ(layout->sidePanelWidth(), 280);
    EXPECT_TRUE(layout->dividerVisible());
    layout->setCollapsed(true);
    EXPECT_FALSE(layout->dividerVisible());
    clock.advance(125);
    EXPECT_GT(layout->sidePanelWidth(), 60);
    EXPECT_LT(layout->sidePanelWidth(), 280);
    EXPECT_NE(layout->drawer(), nullptr);   // the side bar stays, cut off, during the run
    EXPECT_EQ(layout->drawer()->width(), 280);
    clock.advance(200);
    EXPECT_EQ(layout->sidePanelWidth(), 60);
    EXPECT_EQ(layout->drawer(), nullptr);
    ASSERT_NE(layout->rail(), nullptr);
    EXPECT_EQ(layout->rail()->objectName(), u"rail_u1"_s);
    layout->setCollapsed(false);
    clock.advance(300);
    EXPECT_EQ(layout->sidePanelWidth(), 280);
    ASSERT_NE(layout->drawer(), nullptr);
    EXPECT_EQ(layout->drawer()->objectName(), u"drawer_u1"_s);
}

// The second RootView argument starts the window dark, as the later setDark(false) switch shows.
// The layout gets its user before it has a parent and is reparented afterwards, and its side bar
// must still follow the window's look at once and after a change.
TEST(LayoutLook, ASideBarBuiltBeforeItsPlaceTakesTheWindowsLook) {
    // Pages are built before the router places them: the frame must not keep the look it was made in.
    testsupport::RootView root(QSize(1024, 800), true);
    auto* layout = new DashboardLayout(nullptr, new QWidget);
    layout->setUser(u"u1"_s, AccountSnapshot{u"Ada"_s, u"ada@x.org"_s, std::nullopt, false});
    layout->setParent(&root);
    layout->setGeometry(root.rect());
    root.show();
    QApplication::processEvents();
    ASSERT_NE(layout->drawer(), nullptr);
    const QImage side = layout->drawer()->grab().toImage();
    // Samples the middle of the 280 px side bar (x = 140) at half height, in the dark look.
    EXPECT_EQ(side.pixelColor(140, side.height() / 2), QColor(0x090B0F));
    root.setDark(false);
    QApplication::processEvents();
    ASSERT_NE(layout->drawer(), nullptr);
    const QImage light = layout->drawer()->grab().toImage();
    // After the switch to the light look the same point must turn white without rebuilding the
    // layout.
    EXPECT_EQ(light.pixelColor(140, light.height() / 2), QColor(Qt::white));
}

// Clicking the side bar's own collapse button must reach the layout: collapsedChanged(true) is
// emitted and the layout reports itself collapsed.
TEST_F(LayoutTest, CollapseButtonOfTheSideBarCollapses) {
    bool flag = false;
    QObject::connect(layout, &DashboardLayout::collapsedChanged, [&](bool c) { flag = c; });
    QTest::mouseClick(layout->drawer()->collapseButton(), Qt::LeftButton);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(layout->isCollapsed());
}

TEST_F(LayoutTest, NarrowWindowUsesADrawerThatEntriesClose) {
    // A 700 px window is narrow: no side bar width and no drawer, only the slide-in drawer opened
    // on demand.
    root.resize(700, 800);
    layout->setGeometry(root.rect());
    QApplication::processEvents();
    EXPECT_FALSE(layout->isWide());
    EXPECT_EQ(layout->sidePanelWidth(), 0);
    EXPECT_EQ(layout->drawer(), nullptr);
    layout->openDrawer();
    // 300 ms lets the slide-in drawer finish arriving at x = 0.
    clock.advance(300);
    ASSERT_NE(layout->mobileDrawer(), nullptr);
    EXPECT_EQ(layout->mobileDrawer()->objectName(), u"mobile_drawer_u1"_s);
    EXPECT_EQ(layout->mobileDrawer()->x(), 0);
    QString went;
    QObject::connect(layout, &DashboardLayout::navigateRequested, [&](const QString& l) { went = l; });
    // Activating the Search entry emits navigateRequested with its route and closes the drawer
    // first.
    layout->mobileDrawer()->activate(DashboardDrawer::Entry::Search);
    EXPECT_EQ(went, u"/app/search"_s);
    EXPECT_FALSE(layout->isDrawerOpen());   // closed first
    // Back across 840: the side bar returns.
    root.resize(1000, 800);
    layout->setGeometry(root.rect());
    QApplication::processEvents();
    EXPECT_TRUE(layout->isWide());
    EXPECT_NE(layout->drawer(), nullptr);
}

// The name becomes the test's suffix through the generator at instantiation.
struct MemberCase {
    const char* name;
    bool anonymous;
};
class DrawerForAccount : public ::testing::TestWithParam<MemberCase> {};
// For a guest, the Projects entry and the new-chat menu button are hidden and the guest card
// replaces the account card. For a member it is the other way round. The collapsed rail's Projects
// button follows the same rule through setMember.
TEST_P(DrawerForAccount, GuestSeesNoProjectsNoMenuAndTheGuestCard) {
    testsupport::RootView root(QSize(1024, 800));
    auto* drawer = new DashboardDrawer(u"u"_s, false, [] {}, [] {}, &root);
    drawer->setGeometry(0, 0, 280, 800);
    drawer->setAccount(AccountSnapshot{u"Ada"_s, std::nullopt, std::nullopt, GetParam().anonymous});
    root.show();
    QApplication::processEvents();
    const bool guest = GetParam().anonymous;
    EXPECT_EQ(drawer->entryWidget(DashboardDrawer::Entry::Projects)->isVisible(), !guest);
    EXPECT_EQ(drawer->newChatMenuButton()->isVisible(), !guest);
    EXPECT_EQ(drawer->guestCard() != nullptr, guest);
    EXPECT_EQ(drawer->accountCard() != nullptr, !guest);
    if (guest) {
        // The guest card stays inside the 280-wide side bar.
        const QRect card(drawer->guestCard()->mapTo(drawer, QPoint(0, 0)), drawer->guestCard()->size());
        EXPECT_GE(card.left(), 0);
        EXPECT_LE(card.right(), 279);
    }
    // The rail is built on its own under the root, apart from any layout, and shown directly so
    // isVisible reflects setMember alone.
    auto* rail = new CollapsedSidebarRail(u"ada"_s, false, [] {}, [] {}, &root);
    rail->setMember(!guest);
    rail->show();
    EXPECT_EQ(rail->projectsButton()->isVisible(), !guest);
}
INSTANTIATE_TEST_SUITE_P(Accounts, DrawerForAccount,
                         ::testing::Values(MemberCase{"guest", true}, MemberCase{"member", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A right-to-left window (the interface in Arabic): the side bar, rail and row menu mirrored, and a
// switch back to left to right puts them back at once.
namespace {

// The constructor body runs after clock and root are built, and the destructor body runs before
// they are destroyed. So the right-to-left direction is set for the test's widgets and put back to
// left-to-right before the window goes, and it does not carry into other tests.
class Mirrored : public ::testing::Test {
protected:
    Mirrored() { QGuiApplication::setLayoutDirection(Qt::RightToLeft); }
    ~Mirrored() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    // Box of a widget in its top-level window's coordinates, so positions can be compared across
    // nested parents.
    static QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

    kit::ScopedManualClock clock;
    testsupport::RootView root{QSize(1024, 800)};
};

TEST_F(Mirrored, TheSideBarAndRailSitOnTheRightAndComeBackLeftToRight) {
    auto* body = new QWidget;
    auto* layout = new DashboardLayout(nullptr, body, &root);
    layout->setGeometry(root.rect());
    layout->setUser(u"u1"_s, AccountSnapshot{u"Ada"_s, u"ada@x.org"_s, std::nullopt, false});
    root.show();
    QApplication::processEvents();
    ASSERT_NE(layout->drawer(), nullptr);
    // The side bar takes x 744..1023. The body stops at 742, leaving x = 743 for the one-pixel
    // divider.
    EXPECT_EQ(inWindow(layout->drawer()), QRect(1024 - 280, 0, 280, 800));
    EXPECT_EQ(inWindow(body), QRect(0, 0, 1024 - 281, 800));   // the divider between them

    layout->setCollapsed(true);
    clock.advance(125);   // half way, the side bar keeps to the window's right edge while its box narrows
    // Mid-collapse the box narrows toward the right edge, so its right side stays at x = 1023.
    EXPECT_EQ(inWindow(layout->drawer()).right(), 1023);
    clock.advance(200);
    ASSERT_NE(layout->rail(), nullptr);
    // Collapsed, the 60 px rail takes x 964..1023 and the body ends at 963, one pixel short of the
    // rail.
    EXPECT_EQ(inWindow(layout->rail()), QRect(1024 - 60, 0, 60, 800));
    EXPECT_EQ(inWindow(body).right(), 1024 - 61);

    // Only the application direction changes; nothing is rebuilt, so the layout must mirror back
    // on its own.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::processEvents();
    EXPECT_EQ(inWindow(layout->rail()).left(), 0);
    // With the rail at 0..59 the body starts at x = 60; collapsed, there is no divider column.
    EXPECT_EQ(inWindow(body).left(), 60);
}

// The anchor sits at x = 760 (1024 - 264). The main panel's pin entry starts kPanelPad past 760,
// and the "More" panel opens to the left of the main one, whose right edge is kept 8 px from the
// window edge.
TEST_F(Mirrored, TheRowMenuOpensFromItsButtonTowardTheMiddleWithMoreOnTheFarSide) {
    auto* button = new QWidget(&root);
    button->setGeometry(1024 - 264, 200, 24, 24);   // near the right edge, where a mirrored side bar puts it
    root.show();
    auto* menu = ThreadItemMenu::open(button, {u"o"_s, u"t"_s, u"x"_s, false, false}, false);
    QApplication::processEvents();
    const QRect pin = menu->entryRect(threadmenu::Action::TogglePin);
    // Mirrored of the left-to-right rule (the panel's right edge 24 past the button's left edge).
    EXPECT_EQ(pin.left() - threadmenu::kPanelPad, 1024 - 264);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(threadmenu::Action::More).center());
    // 300 ms lets the row menu finish gliding aside as "More" opens, before any rect is read.
    clock.advance(300);
    ASSERT_TRUE(menu->moreOpen());
    const QRect files = menu->entryRect(threadmenu::Action::Files);
    const QRect rename = menu->entryRect(threadmenu::Action::Rename);
    EXPECT_LT(files.right(), rename.left());   // the "More" panel opens on the reading side's far end
    // Rename's right edge plus padding plus one gives the panel's exclusive right edge: 1024 - 8 =
    // 1016.
    EXPECT_EQ(rename.right() + threadmenu::kPanelPad + 1, 1024 - 8);   // kept 8 from the window's edge
    std::optional<threadmenu::Action> got;
    QObject::connect(menu, &ThreadItemMenu::chosen, [&](threadmenu::Action a, const ThreadItemMenu::Target&) { got = a; });
    // Clicks inside the "More" panel, which must still hit-test after the glide.
    QTest::mouseClick(menu, Qt::LeftButton, {}, files.center());
    EXPECT_EQ(got, threadmenu::Action::Files);
}

// Every label of the thread menus shows whole: a panel is as wide as its longest label needs
// ("Download as PDF" and "Manage Group Link" were cut in English).
struct MenuLabelCase {
    // Shown as the case name in gtest output.
    const char* name;
    // Opens a menu from the given button and returns the menu widget with each of its entries
    // paired with that entry's rect.
    std::function<std::pair<QWidget*, QList<std::pair<threadmenu::Entry, QRect>>>(QWidget* button)> open;
    // Lets gtest print the case by its name instead of by raw bytes.
    friend void PrintTo(const MenuLabelCase& c, std::ostream* os) { *os << c.name; }
};
class MenuLabels : public ::testing::TestWithParam<MenuLabelCase> {};

// Checks every entry's label against its rect using the menu font at 13 px, medium weight. The
// label may take at most the rect width minus 46 px: 10 + 16 + 10 before it and 10 after it. A 200
// px entry, for example, allows a 154 px label. Each rect must also lie inside the window.
TEST_P(MenuLabels, EveryLabelShowsWhole) {
    kit::ScopedManualClock clock;   // the row menu glides aside when "More" opens
    testsupport::RootView root{QSize(1024, 900)};
    auto* button = new QPushButton(&root);
    // The anchor is near the right edge (x = 900), so panels must keep inside the window rather
    // than run off it.
    button->setGeometry(900, 20, 32, 32);
    root.show();
    const auto [menu, entries] = GetParam().open(button);
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(entries.isEmpty());
    QFont font = menu->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    const QFontMetrics metrics(font);
    for (const auto& [entry, rect] : entries) {
        // Fixed-text entries show their key as it is; the others are looked up through
        // dashboardText for the menu.
        const QString label = entry.fixedText ? entry.textKey : dashboardText(menu, entry.textKey);
        ASSERT_FALSE(rect.isEmpty()) << label.toStdString();
        // Inside an entry: 10, the icon (16), 10, the label, 10.
        EXPECT_LE(metrics.horizontalAdvance(label), rect.width() - 36 - 10) << label.toStdString() << " is cut";
        EXPECT_TRUE(QRect(QPoint(), root.size()).contains(rect)) << label.toStdString() << " leaves the window";
    }
    // Deletes the menu before root and clock go out of scope at the end of the test.
    delete menu;
}

// Opens the chat header panel for the given group and owner flags, with false as its last
// argument, and pairs every entry the panel lists with the rect it reports.
std::pair<QWidget*, QList<std::pair<threadmenu::Entry, QRect>>> headerMenu(QWidget* button, bool group, bool owner) {
    auto* panel = GroupChatHeaderPanel::open(button, group, owner, false);
    QList<std::pair<threadmenu::Entry, QRect>> out;
    for (const threadmenu::Entry& e : panel->entries()) out.append({e, panel->entryRect(e.action)});
    return {panel, out};
}

// Opens the row menu for a thread with an empty owner. When more is set it chooses "More" and
// advances the clock 400 ms so the glide ends. The cast assumes kit::clock() is the manual clock
// the test's ScopedManualClock put in place.
std::pair<QWidget*, QList<std::pair<threadmenu::Entry, QRect>>> rowMenu(QWidget* button, bool group, bool more) {
    ThreadItemMenu* menu = ThreadItemMenu::open(button, {QString(), u"t1"_s, u"Trip"_s, false, group}, false);
    if (more) {
        menu->choose(threadmenu::Action::More);
        static_cast<kit::ManualClock&>(kit::clock()).advance(400);
    }
    QList<std::pair<threadmenu::Entry, QRect>> out;
    // The expected entries come from the threadmenu list functions for the same group flag, so
    // every entry those lists return must have a rect in the open menu.
    const auto entries = more ? threadmenu::morePanelEntries(group, google_access::offered()) : threadmenu::itemMenuEntries(false, group, true);
    for (const threadmenu::Entry& e : entries) out.append({e, menu->entryRect(e.action)});
    return {menu, out};
}

// Three header variants, the row menu with and without the group flag, and the "More" panel with
// and without it.
INSTANTIATE_TEST_SUITE_P(
    Menus, MenuLabels,
    ::testing::Values(MenuLabelCase{"headerGroupOwner", [](QWidget* b) { return headerMenu(b, true, true); }},
                      MenuLabelCase{"headerGroupMember", [](QWidget* b) { return headerMenu(b, true, false); }},
                      MenuLabelCase{"headerOneToOne", [](QWidget* b) { return headerMenu(b, false, true); }},
                      MenuLabelCase{"rowMenu", [](QWidget* b) { return rowMenu(b, false, false); }},
                      MenuLabelCase{"rowMenuGroup", [](QWidget* b) { return rowMenu(b, true, false); }},
                      MenuLabelCase{"morePanel", [](QWidget* b) { return rowMenu(b, false, true); }},
                      MenuLabelCase{"morePanelGroup", [](QWidget* b) { return rowMenu(b, true, true); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// ---- Animations run only while they can be seen ----------------------------------------------------------
#include "app/components/chat/live_voice_widgets.h"
#include "app/components/chat/pulsing_mic_button.h"
#include "app/components/chat/vorn_blinking_cursor.h"
#include "app/components/chat/vorn_thinking_loader.h"
#include "app/components/dashboard/rotating_wheel.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "kit/async/user_activity.h"
#include "../../../kit/async/application_state_notice.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/shimmer.h"

#include <QScreen>
#include <QVBoxLayout>

namespace {

// Only decorative widgets may rest while the program is idle. All others must keep moving as long
// as they can be seen.
struct AnimatedCase {
    const char* name;
    std::function<QWidget*(QWidget* parent)> make;  // the widget, in its moving state
    // Decoration rests while nobody uses the program; motion that shows work going on never does.
    bool decorative = false;
};

// A person's hand on the pointer, as the platform reports it to the window (each time to a new place:
// a move to where the pointer already is is no move).
void touch(QWidget* window) {
    // The step counter makes successive x positions differ (6, 7, ... 54, then 5), since a move to
    // the same point is not reported as a move.
    static int step = 0;
    QTest::mouseMove(window, QPoint(5 + ++step % 50, 5));
}

// Paints of one widget, counted.
class PaintCount : public QObject {
public:
    // Watches the widget's events; it never consumes any, since the filter always returns false.
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The widget lives in a layout on page, so hiding page hides the widget the way a page pushed over
// it would.
class AnimationsInSight : public ::testing::TestWithParam<AnimatedCase> {
protected:
    kit::ScopedManualClock clock;
    testsupport::RootView root{QSize(800, 600)};
    QWidget* page = nullptr;  // what a page over this one hides
    QWidget* widget = nullptr;

    void SetUp() override {
        // Creates the activity tracker before any animated widget exists.
        kit::UserActivity::instance();  // as the program's root makes it at start
        page = new QWidget(&root);
        page->setGeometry(root.rect());
        auto* layout = new QVBoxLayout(page);
        widget = GetParam().make(page);
        layout->addWidget(widget);
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
    // Frames come: the clock has a frame due and the widget is painted as time goes by.
    bool moving() {
        // With no pending timer nothing can drive a frame, so the widget counts as not moving
        // without any stepping. Otherwise five 100 ms steps, each followed by event processing,
        // must produce at least one paint.
        if (clock.pendingTimers() == 0) return false;
        PaintCount count(widget);
        for (int i = 0; i < 5; ++i) {
            clock.advance(100);
            QCoreApplication::processEvents();
        }
        return count.paints > 0;
    }
    // Nothing of it can wake the program: the one timer left, if any, is the program's wait for its rest.
    bool still() {
        QCoreApplication::processEvents();
        // The only timer allowed is the tracker's own wait to rest, when it has one; any other
        // pending timer means the widget is still ticking.
        const int programs = kit::UserActivity::instance().isWaitingToRest() ? 1 : 0;
        return clock.pendingTimers() == programs;
    }
};

// Each way of losing sight (widget hidden, page covered, window minimised) must stop every timer,
// and coming back must start frames again.
TEST_P(AnimationsInSight, StopsWhileHiddenCoveredOrMinimisedAndGoesOnAfter) {
    EXPECT_TRUE(moving()) << "moves while seen";

    widget->hide();
    EXPECT_TRUE(still()) << "hidden";
    widget->show();
    EXPECT_TRUE(moving()) << "shown again";

    page->hide();  // as a page pushed over it hides it
    EXPECT_TRUE(still()) << "covered by another page";
    page->show();
    EXPECT_TRUE(moving()) << "uncovered";

    root.showMinimized();
    EXPECT_TRUE(still()) << "window minimised";
    root.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    EXPECT_TRUE(moving()) << "window restored";
}

// Left alone for the rest time, decoration comes to rest and wakes nothing; the next input brings it back
// from where it stopped. While the program is not in front it rests at once, input or not.
TEST_P(AnimationsInSight, DecorationRestsWhileNobodyUsesTheProgramAndWorkInProgressGoesOn) {
    // Trace: the touch is at 0 and moving() adds 500 ms. The advance reaches rest - 100, where a
    // new touch restarts the span. The next advance plus moving() ends 500 ms before the rest time
    // after that touch. Another full rest span then passes with no input, so the tracker rests and
    // only decorative widgets stop.
    const bool rests = GetParam().decorative;
    touch(&root);
    EXPECT_TRUE(moving()) << "in use";
    clock.advance(kit::UserActivity::kRestAfterMs - 600);  // moving() took 500 ms since the touch
    touch(&root);  // a touch just before the rest keeps it going a full span from there
    clock.advance(kit::UserActivity::kRestAfterMs - 1000);
    EXPECT_TRUE(moving()) << "within the rest time of the last input";

    clock.advance(kit::UserActivity::kRestAfterMs);
    EXPECT_TRUE(kit::UserActivity::instance().isResting());
    EXPECT_EQ(still(), rests) << "left alone";
    touch(&root);
    EXPECT_TRUE(moving()) << "input again";

    // While another program is in front, a pointer passing over the window does not count as use,
    // so decoration rests at once.
    kit_test::setApplicationState(Qt::ApplicationInactive);
    touch(&root);  // a pointer passing over a window of a program that is not in front
    EXPECT_EQ(still(), rests) << "another program in front";
    kit_test::setApplicationState(Qt::ApplicationActive);
    // Coming back to the front alone restarts motion, with no new input.
    EXPECT_TRUE(moving()) << "back in front";
}

INSTANTIATE_TEST_SUITE_P(
    Widgets, AnimationsInSight,
    ::testing::Values(
        AnimatedCase{"rotatingWheel", [](QWidget* p) { return new RotatingWheel(p); }, true},

        AnimatedCase{"shimmer", [](QWidget* p) { return new kit::Shimmer(QColor(0xE5, 0xE7, 0xEB), QColor(0xF3, 0xF4, 0xF6), 8, p); }},
        AnimatedCase{"progressRing", [](QWidget* p) { return new kit::ProgressRing(24, 2, Qt::blue, p); }},
        AnimatedCase{"thinkingLoader", [](QWidget* p) { return new VornThinkingLoader(QString(), false, p); }},
        AnimatedCase{"blinkingCursor", [](QWidget* p) { return new VornBlinkingCursor(std::nullopt, Qt::black, p); }},
        AnimatedCase{"pulsingMic", [](QWidget* p) { return new PulsingMicButton({}, p); }},
        AnimatedCase{"animatedWaveform", [](QWidget* p) { return new AnimatedWaveform(Qt::blue, p); }},
        AnimatedCase{"liveWaveform",
                     [](QWidget* p) {
                         // The live waveform only animates once made active.
                         auto* w = new LiveWaveform(p);
                         w->setActive(true);
                         return w;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// The wheel's frame interval comes from its side in device pixels. It is well above the general
// animation frame, yet small enough that the rim moves about half to one pixel a frame: rimStep =
// pi * side * frameMs / kTurnMs. For instance, a 100 px side turning once per 2000 ms at 6 ms
// frames moves its rim pi*100*6/2000, about 0.94 px.
TEST(RotatingWheelLook, TurnsAtTheRateItsRimNeedsAndGoesOnFromWhereItStopped) {
    kit::ScopedManualClock clock;
    testsupport::RootView root{QSize(1024, 900)};
    auto* wheel = new RotatingWheel(&root);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // The rim of a wheel this size moves about one pixel a frame: far fewer frames than the display's rate.
    const int side = wheel->width();
    EXPECT_EQ(wheel->frameMs(), RotatingWheel::frameMsFor(side * wheel->devicePixelRatioF()));
    EXPECT_GT(wheel->frameMs(), 3 * kit::Animation::kFrameMs);
    const double rimStep = M_PI * side * wheel->frameMs() / RotatingWheel::kTurnMs;
    EXPECT_LE(rimStep, 1.05);
    EXPECT_GE(rimStep, 0.5);

    // Somebody uses the program all along: the wheel never rests here.
    const auto inUse = [&](int ms) {
        // Touches once a second while time passes, so the activity tracker never reaches its rest
        // time.
        for (int left = ms; left > 0; left -= 1000) {
            touch(&root);
            clock.advance(std::min(left, 1000));
        }
    };
    inUse(RotatingWheel::kTurnMs / 4);
    const double quarter = wheel->angle();
    // After a quarter turn of use, the angle is near 90 degrees, within one frame's worth of
    // angle.
    EXPECT_NEAR(quarter, 90.0, 360.0 * wheel->frameMs() / RotatingWheel::kTurnMs);
    wheel->hide();
    inUse(RotatingWheel::kTurnMs / 2);  // time passes while nobody sees it
    wheel->show();
    // Time that passed while hidden does not turn the wheel; it goes on from the same angle.
    EXPECT_DOUBLE_EQ(wheel->angle(), quarter);
    inUse(RotatingWheel::kTurnMs / 4);
    // One more quarter of use brings it near 180 degrees; the tolerance is two frames' worth of
    // angle.
    EXPECT_NEAR(wheel->angle(), 180.0, 2 * 360.0 * wheel->frameMs() / RotatingWheel::kTurnMs);

    // Left alone it comes to rest where it is, and the next input turns it on from there, without a jump.
    clock.advance(kit::UserActivity::kRestAfterMs);
    // Taken after a full rest span without input, when the wheel has stopped.
    const double resting = wheel->angle();
    clock.advance(RotatingWheel::kTurnMs / 4);
    EXPECT_DOUBLE_EQ(wheel->angle(), resting);
    touch(&root);
    clock.advance(wheel->frameMs());
    EXPECT_GT(wheel->angle(), resting);
    // After the touch and one frame the wheel turns forward by at most one frame's angle. The 1e-9
    // covers floating-point rounding.
    EXPECT_NEAR(wheel->angle(), resting, 360.0 * wheel->frameMs() / RotatingWheel::kTurnMs + 1e-9);
}

// The home page as the program shows it; the wheel's frames repaint its square alone, drawn over what
// the page shows behind it, also after the look changes.
TEST(RotatingWheelLook, AFrameRepaintsTheWheelAloneOverWhatThePageShowsBehindIt) {
    kit::ScopedManualClock clock;
    testsupport::RootView root{QSize(900, 700)};
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DashboardHome);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    auto* wheel = root.findChild<RotatingWheel*>();
    ASSERT_NE(wheel, nullptr);
    const auto turn = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            clock.advance(wheel->frameMs());
            QCoreApplication::processEvents();
        }
    };
    // Installed on the whole application during one frame, it collects every painted widget and
    // the painted region in window coordinates.
    struct Painted : QObject {
        QList<QObject*> widgets;
        QRegion region;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o->isWidgetType()) {
                auto* w = static_cast<QWidget*>(o);
                widgets.append(w);
                region += static_cast<QPaintEvent*>(e)->region().translated(w->mapTo(w->window(), QPoint(0, 0)));
            }
            return false;
        }
    };
    // On screen: the square's corner (outside the round wheel) against the page just beside the square.
    const auto cornerAndBeside = [&] {
        // Reads what the screen shows, so the compared pixels are the composed result, not the
        // wheel's own image.
        const QImage shown = root.screen()->grabWindow(root.winId()).toImage();
        const QPoint at = wheel->mapTo(&root, QPoint(0, 0));
        return std::pair{shown.pixelColor(at + QPoint(1, 1)), shown.pixelColor(at + QPoint(-3, 1))};
    };

    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        root.setDark(dark);
        // Three frames first let the repaints caused by the look change pass before counting.
        turn(3);
        Painted painted;
        qApp->installEventFilter(&painted);
        turn(1);
        qApp->removeEventFilter(&painted);
        // Only the wheel may repaint during the counted frame, and only its own square.
        EXPECT_EQ(painted.widgets, QList<QObject*>{wheel});
        EXPECT_EQ(painted.region, QRegion(QRect(wheel->mapTo(&root, QPoint(0, 0)), wheel->size())));
        const auto [corner, beside] = cornerAndBeside();
        // The square's corner, outside the round wheel, must match the page beside it, so the
        // wheel draws over the page's background.
        EXPECT_EQ(corner.name(), beside.name());
        // Lightness below 128 marks a dark pixel, which must match the dark look and only that
        // look.
        EXPECT_EQ(beside.lightness() < 128, dark);
    }
}

}  // namespace
