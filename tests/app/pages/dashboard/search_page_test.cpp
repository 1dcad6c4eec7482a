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

// Builds a Thread with only its id and title set; every other field keeps its default, which is
// all the search page and its rows read in these tests.
Thread thread(const QString& id, const QString& title) {
    Thread t;
    t.id = id;
    t.title = title;
    return t;
}

// Each search waits until the test answers it.
struct ScriptedSearch {
    // One recorded call. The completer is held by shared_ptr so the copy appended to `asked` and
    // the coroutine's local `p` share one completer: completing `asked[i].answer` resumes exactly
    // that call.
    struct Pending {
        QString query;
        std::shared_ptr<kit::Completer<QList<Thread>>> answer = std::make_shared<kit::Completer<QList<Thread>>>();
    };
    QList<Pending> asked;
    // The returned search captures `this`, so every call the page makes lands in this object's
    // `asked` list, in the order the page made them.
    DashboardSearch::Search fn() {
        return [this](QString q) -> QCoro::Task<QList<Thread>> {
            Pending p{q};
            asked.append(p);
            // Suspends until the test completes the answer; an answer never completed leaves that
            // search pending for the rest of the test.
            co_return co_await p.answer->future();
        };
    }
};

class SearchPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The page gets the scripted search, plus a recents loader that answers at once with r1
        // and r2. Those two rows are what an empty field shows.
        page = new DashboardSearch(nullptr, search.fn(), []() -> QCoro::Task<QList<Thread>> {
            co_return QList<Thread>{thread(u"r1"_s, u"Recent one"_s), thread(u"r2"_s, u"Recent two"_s)};
        });
        // Parented to the root view so its size and the root's grab cover the page.
        page->setParent(&root);
        page->setGeometry(root.rect());
        root.show();
        page->show();
        spin();
    }
    // Ten event passes let resumed coroutines finish and the page update. The debounce is driven
    // only by `clock.advance`, never by spinning.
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

// With kDebounceMs = 300, the single search fires at 300 ms after the last key, not at 299. It
// carries all three letters lower-cased, while activeQuery keeps the typed case.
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

// "pa" is searched after one pause and "par" after the next. The newer answer arrives first; the
// older one, arriving later, must be dropped.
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

// The field is emptied within the same pause. The late answer for "plan" must not replace the
// recents, and an empty field starts no search of its own.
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

// The label is found by object name among possibly several, keeping the one visible within the
// page.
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

// A row reads from the window's reading side: the title from the left and the date at the right, or,
// right to left, the title from the right and the date at the left, whichever way the title itself
// reads.
TEST_F(SearchPageTest, RowsAreMirroredRightToLeft) {
    type(u"a"_s);
    clock.advance(DashboardSearch::kDebounceMs);
    ASSERT_EQ(search.asked.size(), 1);
    Thread english = thread(u"en"_s, u"Draw a woman at the market"_s);
    // Repeated twelve times so the right-to-left title is long enough to fill its column.
    Thread arabic = thread(u"ar"_s, QString(u"\u0627\u0631\u0633\u0645 \u0627\u0645\u0631\u0623\u0629 "_s).repeated(12));
    search.asked[0].answer->complete({english, arabic});
    spin();
    // Advanced past the rows' fade-in so their pixels are fully drawn before being read.
    clock.advance(2000);   // the rows have faded in
    const QList<QWidget*> rows = page->findChildren<QWidget*>(u"SearchRow"_s);
    ASSERT_EQ(rows.size(), 2);
    // The columns where the title's dark ink lies (the date is drawn in a lighter grey).
    auto titleInk = [&](QWidget* row) {
        // Scans every pixel of the row's picture. Pixels with red below 70 and green below 80
        // count as title ink. Returns the leftmost and rightmost such columns; right stays -1 when
        // no pixel qualifies.
        const QImage shot = root.grab(QRect(row->mapTo(&root, QPoint(0, 0)), row->size())).toImage();
        int left = shot.width(), right = -1;
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() < 70 && c.green() < 80) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        return std::pair{left, right};
    };
    // The same two rows are checked in both directions; only the application-wide layout direction
    // changes between passes.
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        spin();
        for (QWidget* row : rows) {
            SCOPED_TRACE(row->property("threadId").toString().toStdString());
            const auto [left, right] = titleInk(row);
            ASSERT_GE(right, 0);
            if (rtl) {
                // A 12 px margin plus 4 px of slack: in a row 800 wide, the title's ink must reach
                // column 784 or beyond.
                EXPECT_GE(right, row->width() - 12 - 4);
                EXPECT_GT(left, 60) << "the date's place at the left stays clear";
            } else {
                EXPECT_LE(left, 12 + 4);
                EXPECT_LT(right, row->width() - 60) << "the date's place at the right stays clear";
            }
        }
    }
    // The layout direction is application-wide, so it is restored here; otherwise it would carry
    // into later tests.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

struct HighlightCase {
    const char* name;
    QString title;
    QString query;
    QList<TitlePiece> pieces;
};
// Gives googletest the case's name for failure output.
void PrintTo(const HighlightCase& c, std::ostream* os) { *os << c.name; }
class Highlight : public ::testing::TestWithParam<HighlightCase> {};

// Compares the pieces exactly, then checks that their texts joined back give the title unchanged.
// Highlighting may split the title but never alter or drop a letter.
TEST_P(Highlight, PiecesKeepTheTitlesLettersAndJoinBackToIt) {
    const auto& c = GetParam();
    const QList<TitlePiece> pieces = highlightText(c.title, c.query);
    EXPECT_EQ(pieces, c.pieces);
    QString joined;
    for (const auto& p : pieces) joined += p.text;
    EXPECT_EQ(joined, c.title);
}

// In "no_overlaps" the second "aa" follows the first inside the same word, so it is not at a word
// start and stays unhighlighted. Matches never overlap.
INSTANTIATE_TEST_SUITE_P(
    Titles, Highlight,
    ::testing::Values(
        HighlightCase{"capitals", u"Trip to TRIPOLI"_s, u"trip"_s,
                      {{u"Trip"_s, true}, {u" to "_s, false}, {u"TRIP"_s, true}, {u"OLI"_s, false}}},
        // Only where a word starts, as the search matched: not the letters inside words.
        HighlightCase{"word_starts_only", u"Draw a woman"_s, u"a"_s, {{u"Draw "_s, false}, {u"a"_s, true}, {u" woman"_s, false}}},
        HighlightCase{"after_punctuation", u"(Re)plan: re-run"_s, u"re"_s,
                      {{u"("_s, false}, {u"Re"_s, true}, {u")plan: "_s, false}, {u"re"_s, true}, {u"-run"_s, false}}},
        HighlightCase{"no_overlaps", u"aaaa"_s, u"aa"_s, {{u"aa"_s, true}, {u"aa"_s, false}}},
        // A dotted capital I folds to more than one letter: it is left alone rather than cut apart.
        HighlightCase{"dotted_capital_i", u"İstanbul idea"_s, u"i"_s, {{u"İstanbul "_s, false}, {u"i"_s, true}, {u"dea"_s, false}}},
        HighlightCase{"markup_is_text", u"<b>&amp; notes"_s, u"<b>"_s, {{u"<b>"_s, true}, {u"&amp; notes"_s, false}}},
        HighlightCase{"no_query", u"Plan"_s, u""_s, {{u"Plan"_s, false}}},
        HighlightCase{"no_match", u"Plan"_s, u"x"_s, {{u"Plan"_s, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
