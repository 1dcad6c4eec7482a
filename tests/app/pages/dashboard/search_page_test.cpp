// The search page with a scripted search: one search per pause in typing, only the newest answer is
// shown and only while the field still holds its text, and titles are highlighted as plain text.
#include "app/pages/dashboard/search/dashboard_search.h"
#include "app/pages/dashboard/search/search_highlight.h"
#include "kit/async/clock.h"
#include "kit/async/completer.h"
#include "tests/app/core/app_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

Thread thread(const QString& id, const QString& title) {
    Thread t;
    t.id = id;
    t.title = title;
    return t;
}

// Each search waits until the test answers it.
struct ScriptedSearch {
    struct Pending {
        QString query;
        std::shared_ptr<kit::Completer<QList<Thread>>> answer = std::make_shared<kit::Completer<QList<Thread>>>();
    };
    QList<Pending> asked;
    DashboardSearch::Search fn() {
        return [this](QString q) -> QCoro::Task<QList<Thread>> {
            Pending p{q};
            asked.append(p);
            co_return co_await p.answer->future();
        };
    }
};

class SearchPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = new DashboardSearch(nullptr, search.fn(), []() -> QCoro::Task<QList<Thread>> {
            co_return QList<Thread>{thread(u"r1"_s, u"Recent one"_s), thread(u"r2"_s, u"Recent two"_s)};
        });
        page->setParent(&root);
        page->setGeometry(root.rect());
        root.show();
        page->show();
        spin();
    }
    void spin() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    void type(const QString& text) { QTest::keyClicks(page->field(), text); }
    QStringList shownIds() const {
        QStringList ids;
        for (const Thread& t : page->shownThreads()) ids << t.id;
        return ids;
    }

    kit::ScopedManualClock clock;
    testsupport::RootView root{QSize(1100, 800)};
    ScriptedSearch search;
    DashboardSearch* page = nullptr;
};

TEST_F(SearchPageTest, QuickLettersSendOneLowerCasedSearchAfterThePause) {
    EXPECT_EQ(shownIds(), (QStringList{u"r1"_s, u"r2"_s}));
    EXPECT_EQ(page->headingText(), u"Recents"_s);
    type(u"Tri"_s);
    clock.advance(DashboardSearch::kDebounceMs - 1);
    EXPECT_TRUE(search.asked.isEmpty());
    clock.advance(1);
    ASSERT_EQ(search.asked.size(), 1);
    EXPECT_EQ(search.asked[0].query, u"tri"_s);
    search.asked[0].answer->complete({thread(u"t1"_s, u"trip to Accra"_s)});
    spin();
    EXPECT_EQ(page->activeQuery(), u"Tri"_s);
    EXPECT_EQ(shownIds(), QStringList{u"t1"_s});
    EXPECT_EQ(page->headingText(), u"Results"_s);
}

TEST_F(SearchPageTest, ASlowOlderAnswerNeverReplacesANewerOne) {
    type(u"pa"_s);
    clock.advance(DashboardSearch::kDebounceMs);
    type(u"r"_s);
    clock.advance(DashboardSearch::kDebounceMs);
    ASSERT_EQ(search.asked.size(), 2);
    search.asked[1].answer->complete({thread(u"new"_s, u"party plans"_s)});
    spin();
    search.asked[0].answer->complete({thread(u"old"_s, u"past"_s)});
    spin();
    EXPECT_EQ(page->activeQuery(), u"par"_s);
    EXPECT_EQ(shownIds(), QStringList{u"new"_s});
}

TEST_F(SearchPageTest, ClearingShowsRecentsEvenWhenASearchIsStillUnderWay) {
    type(u"plan"_s);
    clock.advance(DashboardSearch::kDebounceMs);
    ASSERT_EQ(search.asked.size(), 1);
    page->field()->clear();
    clock.advance(DashboardSearch::kDebounceMs);
    search.asked[0].answer->complete({thread(u"t1"_s, u"plan"_s)});
    spin();
    EXPECT_TRUE(page->activeQuery().isEmpty());
    EXPECT_EQ(shownIds(), (QStringList{u"r1"_s, u"r2"_s}));
    EXPECT_EQ(search.asked.size(), 1) << "an empty field searches nothing";
}

TEST_F(SearchPageTest, NoMatchesSaysSo) {
    type(u"zzz"_s);
    clock.advance(DashboardSearch::kDebounceMs);
    search.asked[0].answer->complete({});
    spin();
    QLabel* none = nullptr;
    for (QLabel* l : page->findChildren<QLabel*>(u"SearchEmpty"_s))
        if (l->isVisibleTo(page)) none = l;
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), u"No Results Found"_s);
}

struct HighlightCase {
    const char* name;
    QString title;
    QString query;
    QList<TitlePiece> pieces;
};
void PrintTo(const HighlightCase& c, std::ostream* os) { *os << c.name; }
class Highlight : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(Highlight, PiecesKeepTheTitlesLettersAndJoinBackToIt) {
    const auto& c = GetParam();
    const QList<TitlePiece> pieces = highlightText(c.title, c.query);
    EXPECT_EQ(pieces, c.pieces);
    QString joined;
    for (const auto& p : pieces) joined += p.text;
    EXPECT_EQ(joined, c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, Highlight,
    ::testing::Values(
        HighlightCase{"capitals", u"Trip to TRIPOLI"_s, u"trip"_s,
                      {{u"Trip"_s, true}, {u" to "_s, false}, {u"TRIP"_s, true}, {u"OLI"_s, false}}},
        HighlightCase{"no_overlaps", u"aaaa"_s, u"aa"_s, {{u"aa"_s, true}, {u"aa"_s, true}}},
        // A dotted capital I folds to more than one letter: it is left alone rather than cut apart.
        HighlightCase{"dotted_capital_i", u"İstanbul trip"_s, u"i"_s, {{u"İstanbul tr"_s, false}, {u"i"_s, true}, {u"p"_s, false}}},
        HighlightCase{"markup_is_text", u"<b>&amp; notes"_s, u"<b>"_s, {{u"<b>"_s, true}, {u"&amp; notes"_s, false}}},
        HighlightCase{"no_query", u"Plan"_s, u""_s, {{u"Plan"_s, false}}},
        HighlightCase{"no_match", u"Plan"_s, u"x"_s, {{u"Plan"_s, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
