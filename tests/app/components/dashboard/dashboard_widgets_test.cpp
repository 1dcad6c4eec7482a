#include "../../core/app_test_support.h"

#include "app/components/dashboard/anonymous_user.h"
#include "app/components/dashboard/thread_history_list.h"
#include "app/components/dashboard/thread_item_menu.h"
#include "app/components/dashboard/thread_list_item.h"
#include "app/components/notifications/foreground_notification_banner.h"
#include "app/models/document_fields.h"
#include "kit/async/clock.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class BannerTest : public ::testing::Test {
protected:
    kit::ScopedManualClock clock;
    testsupport::RootView root{QSize(1024, 900)};
    int taps = 0;
    int dismissals = 0;

    ForegroundNotificationBanner* show(const QString& image = {}) {
        root.show();
        return ForegroundNotificationBanner::showIn(root.overlay(), u"New message"_s, u"Hello there"_s, image,
                                                    [this] { ++taps; }, [this] { ++dismissals; });
    }
};

TEST_F(BannerTest, DropsInThenLeavesAfterFiveSecondsAndDismissesOnce) {
    auto* banner = show();
    EXPECT_DOUBLE_EQ(banner->cardShift(), -200.0);   // starts above the window
    clock.advance(BannerMotion::kEntryMs);
    EXPECT_NEAR(banner->cardShift(), 0.0, 0.5);
    clock.advance(BannerMotion::kShownMs - BannerMotion::kEntryMs - 1);
    EXPECT_FALSE(banner->isLeaving());
    clock.advance(1);
    EXPECT_TRUE(banner->isLeaving());
    clock.advance(BannerMotion::kEntryMs + 50);
    EXPECT_EQ(dismissals, 1);
    // A late drag past the threshold must not run the dismiss action a second time.
    banner->dragUpdate(-80);
    banner->dragEnd(0);
    clock.advance(2 * BannerMotion::kEntryMs);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(BannerTest, DragThatSpringsBackKeepsTheTimer) {
    auto* banner = show();
    clock.advance(1000);
    banner->dragUpdate(-20);
    banner->dragEnd(-100);
    EXPECT_FALSE(banner->isLeaving());
    EXPECT_DOUBLE_EQ(banner->motion().dragOffset(), 0.0);
    clock.advance(4000);   // still five seconds after it arrived
    EXPECT_TRUE(banner->isLeaving());
}

TEST_F(BannerTest, SwipeUpLeavesAtOnce) {
    auto* banner = show();
    clock.advance(1000);
    banner->dragUpdate(-40);
    banner->dragEnd(0);
    EXPECT_TRUE(banner->isLeaving());
    clock.advance(BannerMotion::kEntryMs + 20);
    EXPECT_EQ(dismissals, 1);
    clock.advance(10'000);   // the cancelled timer stays quiet
    EXPECT_EQ(dismissals, 1);
}

TEST_F(BannerTest, TapRunsTheActionAndStopsTheTimer) {
    auto* banner = show();
    clock.advance(500);
    const QPoint centre(banner->width() / 2, banner->height() / 2 - 10);
    QTest::mouseClick(banner, Qt::LeftButton, {}, centre);
    EXPECT_EQ(taps, 1);
    clock.advance(10'000);
    EXPECT_FALSE(banner->isLeaving());
    EXPECT_EQ(dismissals, 0);
}

TEST_F(BannerTest, ImageOnlyWhenGivenAndTextsCut) {
    EXPECT_FALSE(show()->hasImage());
    EXPECT_FALSE(show(u""_s)->hasImage());
    EXPECT_TRUE(show(u"file:///nowhere/pic.png"_s)->hasImage());
    root.show();
    auto* banner = ForegroundNotificationBanner::showIn(root.overlay(), QString(300, u'T'), QString(2000, u'b'), {},
                                                        [] {}, [] {});
    QApplication::processEvents();
    EXPECT_TRUE(banner->titleLabel()->text().endsWith(u"…"_s));
    EXPECT_TRUE(banner->bodyLabel()->text().endsWith(u"…"_s));
    const QFontMetrics bm(banner->bodyLabel()->font());
    EXPECT_LE(banner->bodyLabel()->heightForWidth(banner->bodyLabel()->width()), 2 * bm.lineSpacing() + 2);
}

struct GuestCardCase {
    QSize window;
};
class GuestCardFits : public ::testing::TestWithParam<GuestCardCase> {};
TEST_P(GuestCardFits, InsideTheSideBar) {
    testsupport::RootView root(GetParam().window);
    auto* sidebar = new QWidget(&root);
    sidebar->setGeometry(0, 0, 280, GetParam().window.height());
    auto* card = new AnonymousUser(sidebar);
    card->setGeometry(16, 300, 280 - 32, 10);
    root.show();
    QApplication::processEvents();
    card->resize(280 - 32, card->height());
    QApplication::processEvents();
    EXPECT_LE(AnonymousUser::panelSize(GetParam().window, 248).width(), 248);
    const QRect button = card->createAccountButton()->geometry();
    EXPECT_GE(button.left(), 0);
    EXPECT_LE(button.right(), card->width());
    EXPECT_LE(button.bottom(), card->height());
}
INSTANTIATE_TEST_SUITE_P(Windows, GuestCardFits,
                         ::testing::Values(GuestCardCase{{1024, 900}}, GuestCardCase{{1600, 1000}},
                                           GuestCardCase{{840, 600}}));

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
    auto* menu = ThreadItemMenu::open(button, {u"owner"_s, u"t1"_s, u"Title"_s, false, true}, false);
    QApplication::processEvents();
    std::optional<threadmenu::Action> got;
    QString thread;
    QObject::connect(menu, &ThreadItemMenu::chosen, [&](threadmenu::Action a, const ThreadItemMenu::Target& t) {
        got = a;
        thread = t.threadId;
    });
    QPointer<ThreadItemMenu> guard(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(threadmenu::Action::Leave).center());
    EXPECT_EQ(got, threadmenu::Action::Leave);
    EXPECT_EQ(thread, u"t1"_s);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ThreadMenuTest, MoreOpensThePanelAndBackgroundCloses) {
    auto* menu = ThreadItemMenu::open(button, {u"o"_s, u"t"_s, u"x"_s, false, false}, true);
    QApplication::processEvents();
    EXPECT_TRUE(menu->entryRect(threadmenu::Action::Files).isNull());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(threadmenu::Action::More).center());
    EXPECT_TRUE(menu->moreOpen());
    EXPECT_FALSE(menu->entryRect(threadmenu::Action::Files).isNull());
    EXPECT_TRUE(menu->entryRect(threadmenu::Action::Members).isNull());   // one-to-one: no members
    QPointer<ThreadItemMenu> guard(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(900, 800));
    EXPECT_TRUE(guard.isNull());
}

TEST(ThreadHistoryListTest, LiveResultsRegroupAndRowsOpenTheirThread) {
    testsupport::RootView root(QSize(1024, 900));
    auto* list = new ThreadHistoryList(u"me"_s, false, &root);
    list->setGeometry(0, 0, 280, 600);
    root.show();
    EXPECT_EQ(list->state(), ThreadHistoryList::State::Waiting);
    const QDateTime now(QDate(2025, 6, 15), QTime(12, 0));
    list->setThreads({}, now);
    EXPECT_EQ(list->state(), ThreadHistoryList::State::Empty);
    const auto ts = [&](int daysAgo) { return docfields::timestampFromDateTime(now.addDays(-daysAgo)); };
    list->setThreads({{u"a"_s, {{u"title"_s, u"Alpha"_s}, {u"createdAt"_s, ts(0)}}}}, now);
    EXPECT_EQ(list->headings(), QStringList{u"Today"_s});
    // A thread created elsewhere arrives with the next snapshot.
    list->setThreads({{u"g"_s, {{u"title"_s, u"Group"_s}, {u"isGroup"_s, true}, {u"userId"_s, u"boss"_s},
                                {u"createdAt"_s, ts(3)}}},
                      {u"a"_s, {{u"title"_s, u"Alpha"_s}, {u"createdAt"_s, ts(0)}}}},
                     now);
    EXPECT_EQ(list->headings(), (QStringList{u"Last Week"_s, u"Today"_s}));
    ASSERT_EQ(list->items().size(), 2);
    QString opened;
    QObject::connect(list, &ThreadHistoryList::openRequested, [&](const QString& l) { opened = l; });
    ThreadListItem* group = nullptr;
    for (auto* item : list->items())
        if (item->thread().id == u"g"_s) group = item;
    ASSERT_NE(group, nullptr);
    QApplication::processEvents();
    QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(20, group->height() / 2));
    EXPECT_EQ(opened, u"/app/threads/g?authorId=boss&isGroup=true"_s);
    list->setError();
    EXPECT_TRUE(list->items().isEmpty());
}

}  // namespace
