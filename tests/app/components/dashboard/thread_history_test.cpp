/*
 * Checks the thread history helpers against a fixed local "now". dateLabel turns elapsed time into
 * a heading, and threadDate picks the date a thread is filed under. groupByDate buckets documents
 * that arrive in query order under those headings. rowTitle, rowOwner and rowLocation build what a
 * history row shows and where it leads. Every date is built from kNow, so the expected labels hold
 * whatever the real clock says.
 */
#include "app/components/dashboard/thread_history_groups.h"
#include "app/models/document_fields.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed local "now" so the boundaries do not depend on when the test runs.
const QDateTime kNow(QDate(2025, 6, 15), QTime(12, 0, 0));

// Wraps a date in the store's timestamp form, so the test documents look like stored ones.
QVariant at(const QDateTime& dt) { return docfields::timestampFromDateTime(dt); }

struct LabelCase {
    const char* name;
    qint64 secondsAgo;
    QString label;
};

class DateLabel : public ::testing::TestWithParam<LabelCase> {};

// Labels follow whole elapsed days. One second short of a day still counts as 0 days and reads
// Today, and 30 days plus 86399 seconds counts as 30 and stays in Last 30 Days.
TEST_P(DateLabel, FromWholeElapsedDays) {
    const auto& c = GetParam();
    EXPECT_EQ(threadhistory::dateLabel(kNow.addSecs(-c.secondsAgo), kNow), c.label);
}

// Seconds in a day; the cases are measured in seconds.
constexpr qint64 kDay = 86400;
// From kNow on 15 June 2025: 31 days back is 15 May, giving "May 2025", and 200 days back is 27
// November 2024. For future times, an hour ahead still reads Today and three days ahead reads Last
// Week.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, DateLabel,
    ::testing::Values(LabelCase{"now", 0, u"Today"_s}, LabelCase{"almostADay", kDay - 1, u"Today"_s},
                      LabelCase{"oneDay", kDay, u"Yesterday"_s}, LabelCase{"almostTwo", 2 * kDay - 1, u"Yesterday"_s},
                      LabelCase{"twoDays", 2 * kDay, u"Last Week"_s}, LabelCase{"sevenDays", 7 * kDay, u"Last Week"_s},
                      LabelCase{"eightDays", 8 * kDay, u"Last 30 Days"_s},
                      LabelCase{"thirtyDays", 30 * kDay + kDay - 1, u"Last 30 Days"_s},
                      LabelCase{"thirtyOne", 31 * kDay, u"May 2025"_s},
                      LabelCase{"lastYear", 200 * kDay, u"November 2024"_s},
                      LabelCase{"futureHours", -3600, u"Today"_s},
                      LabelCase{"futureDays", -3 * kDay, u"Last Week"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// createdAt wins over updatedAt. updatedAt is used only when createdAt is absent. A plain string
// is not a store timestamp, so it is skipped, and with no usable date the thread is filed at now.
TEST(ThreadDate, CreatedThenUpdatedThenNow) {
    const QDateTime created = kNow.addDays(-40);
    const QDateTime updated = kNow.addDays(-1);
    EXPECT_EQ(threadhistory::threadDate({{u"createdAt"_s, at(created)}, {u"updatedAt"_s, at(updated)}}, kNow), created);
    EXPECT_EQ(threadhistory::threadDate({{u"updatedAt"_s, at(updated)}}, kNow), updated);
    // A value that is not a store timestamp does not count as a date.
    EXPECT_EQ(threadhistory::threadDate({{u"createdAt"_s, u"2020-01-01"_s}}, kNow), kNow);
    EXPECT_EQ(threadhistory::threadDate({}, kNow), kNow);
}

// Heading order follows the first thread that lands in each heading, not the dates. Pinned p1 (340
// days back, 10 July 2024) opens July 2024, and d (345 days back) later joins that same group
// rather than starting a second one. Within a group, threads keep their input order.
TEST(GroupByDate, PinnedLeadAndHeadingsNeverRepeat) {
    // Query order: pinned first, then newest first.
    const QList<ThreadDoc> docs = {
        {u"p1"_s, {{u"isPinned"_s, true}, {u"createdAt"_s, at(kNow.addDays(-340))}}},   // July 2024
        {u"p2"_s, {{u"isPinned"_s, true}, {u"createdAt"_s, at(kNow.addSecs(-60))}}},    // Today
        {u"a"_s, {{u"createdAt"_s, at(kNow.addSecs(-120))}}},                           // Today
        {u"b"_s, {{u"updatedAt"_s, at(kNow.addDays(-1))}}},                             // Yesterday
        {u"c"_s, {}},                                                                   // Today (no date)
        {u"d"_s, {{u"createdAt"_s, at(kNow.addDays(-345))}}},                           // July 2024
    };
    const auto groups = threadhistory::groupByDate(docs, kNow);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].label, u"July 2024"_s);
    EXPECT_EQ(groups[1].label, u"Today"_s);
    EXPECT_EQ(groups[2].label, u"Yesterday"_s);
    const auto ids = [](const ThreadHistoryGroup& g) {
        QStringList out;
        for (const auto& d : g.threads) out << d.id;
        return out;
    };
    EXPECT_EQ(ids(groups[0]), (QStringList{u"p1"_s, u"d"_s}));
    EXPECT_EQ(ids(groups[1]), (QStringList{u"p2"_s, u"a"_s, u"c"_s}));
    EXPECT_EQ(ids(groups[2]), (QStringList{u"b"_s}));
}

// Only a missing or null title falls back to firstPrompt. An empty string counts as a title. With
// neither field the row reads "Untitled Chat".
TEST(ThreadRow, TitleFallsThroughOnlyForMissingValues) {
    EXPECT_EQ(threadhistory::rowTitle({{u"title"_s, u"Plans"_s}, {u"firstPrompt"_s, u"x"_s}}), u"Plans"_s);
    EXPECT_EQ(threadhistory::rowTitle({{u"title"_s, u""_s}, {u"firstPrompt"_s, u"x"_s}}), u""_s);
    EXPECT_EQ(threadhistory::rowTitle({{u"title"_s, QVariant()}, {u"firstPrompt"_s, u"x"_s}}), u"x"_s);
    EXPECT_EQ(threadhistory::rowTitle({}), u"Untitled Chat"_s);
}

// Any userId that is not a string, such as the number 5, or a missing userId falls back to the
// signed-in user. Only group rows carry the authorId and isGroup query, and a "&" in the author is
// escaped to %26 so it cannot start another parameter.
TEST(ThreadRow, OwnerAndLocation) {
    EXPECT_EQ(threadhistory::rowOwner({{u"userId"_s, u"owner"_s}}, u"me"_s), u"owner"_s);
    EXPECT_EQ(threadhistory::rowOwner({{u"userId"_s, qint64(5)}}, u"me"_s), u"me"_s);
    EXPECT_EQ(threadhistory::rowOwner({}, u"me"_s), u"me"_s);
    EXPECT_EQ(threadhistory::rowLocation(u"t1"_s, u"o"_s, true), u"/app/threads/t1?authorId=o&isGroup=true"_s);
    EXPECT_EQ(threadhistory::rowLocation(u"t1"_s, u"o"_s, false), u"/app/threads/t1"_s);
    EXPECT_EQ(threadhistory::rowLocation(u"t1"_s, u"a&b"_s, true), u"/app/threads/t1?authorId=a%26b&isGroup=true"_s);
}

}  // namespace
