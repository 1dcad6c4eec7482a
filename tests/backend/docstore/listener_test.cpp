// Live listeners: the first snapshot comes from the event loop, then exactly one snapshot per
// commit that changes the result, with the document changes and their positions; nothing arrives
// inside the writer's call, and nothing at all after cancelling.
#include "store_fixture.h"

#include <functional>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

const QString kThreads = u"users/u1/threads"_s;

QString describe(const QuerySnapshot& s) {
    QStringList parts;
    for (const DocumentChange& c : s.changes) {
        const char* type = c.type == DocumentChange::Type::Added ? "added" : c.type == DocumentChange::Type::Modified ? "modified" : "removed";
        parts.append(QString::fromLatin1(type) + u':' + c.document.id() + u' ' + QString::number(c.oldIndex) + u'>' +
                     QString::number(c.newIndex));
    }
    return parts.join(u", "_s);
}

struct Step {
    const char* name;
    std::function<QList<Write>()> writes;
    QString changes;  // empty: no snapshot at all
};

void PrintTo(const Step& s, std::ostream* os) { *os << s.name; }

QList<Write> one(const Write& w) { return {w}; }
QVariantMap thread(qint64 rank, bool incognito = false) { return {{u"rank"_s, rank}, {u"isIncognito"_s, incognito}}; }

class QueryListener : public StoreTest, public ::testing::WithParamInterface<Step> {};

// The listener follows the two highest ranks among non-incognito threads: t3 (rank 3), t2 (2).
TEST_P(QueryListener, SeesExactlyTheChangesThatAlterItsResult) {
    put(kThreads + u"/t1"_s, thread(1));
    put(kThreads + u"/t2"_s, thread(2));
    put(kThreads + u"/t3"_s, thread(3));
    QList<QuerySnapshot> got;
    store->listenQuery(AuthContext::user(u"u1"_s),
                       Query::collection(kThreads).where(u"isIncognito"_s, FilterOp::Equal, false).orderedBy(u"rank"_s, true).limitedTo(2),
                       [&](const QuerySnapshot& s) { got.append(s); });
    drain();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(describe(got[0]), u"added:t3 -1>0, added:t2 -1>1"_s);

    store->commit(AuthContext::user(u"u1"_s), GetParam().writes());
    EXPECT_EQ(got.size(), 1) << "delivered inside the writer's call";
    drain();
    if (GetParam().changes.isEmpty()) {
        EXPECT_EQ(got.size(), 1) << "snapshot for a write that does not alter the result: " << describe(got.last()).toStdString();
    } else {
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(describe(got[1]), GetParam().changes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, QueryListener,
    ::testing::Values(
        Step{"write_below_the_limit", [] { return one(Write::set(kThreads + u"/t0"_s, thread(0))); }, {}},
        Step{"change_outside_the_result", [] { return one(Write::update(kThreads + u"/t1"_s, {{u"title"_s, u"x"_s}})); }, {}},
        Step{"same_values_again", [] { return one(Write::set(kThreads + u"/t2"_s, thread(2))); }, {}},
        Step{"incognito_newcomer", [] { return one(Write::set(kThreads + u"/t9"_s, thread(9, true))); }, {}},
        Step{"other_collection", [] { return one(Write::set(u"users/u1/projects/p"_s, thread(9))); }, {}},
        Step{"newcomer_on_top_pushes_one_out", [] { return one(Write::set(kThreads + u"/t4"_s, thread(4))); },
             u"removed:t2 1>-1, added:t4 -1>0"_s},
        Step{"modified_in_place", [] { return one(Write::update(kThreads + u"/t2"_s, {{u"title"_s, u"x"_s}})); },
             u"modified:t2 1>1"_s},
        Step{"modified_moves_up", [] { return one(Write::update(kThreads + u"/t2"_s, {{u"rank"_s, 5}})); },
             u"modified:t2 1>0"_s},
        Step{"moves_past_the_last_place", [] { return one(Write::update(kThreads + u"/t3"_s, {{u"rank"_s, 0}})); },
             u"removed:t3 0>-1, added:t1 -1>1"_s},
        Step{"integer_to_equal_double_is_a_change", [] { return one(Write::update(kThreads + u"/t2"_s, {{u"rank"_s, 2.0}})); },
             u"modified:t2 1>1"_s},
        Step{"leaves_and_one_comes_in", [] { return one(Write::remove(kThreads + u"/t3"_s)); },
             u"removed:t3 0>-1, added:t1 -1>1"_s},
        Step{"one_batch_one_snapshot",
             [] {
                 return QList<Write>{Write::update(kThreads + u"/t3"_s, {{u"isIncognito"_s, true}}),
                                     Write::set(kThreads + u"/t5"_s, thread(5))};
             },
             u"removed:t3 0>-1, added:t5 -1>0"_s}),
    [](const ::testing::TestParamInfo<Step>& info) { return std::string(info.param.name); });

TEST_F(QueryListener, LimitToLastReportsPositionsInDeliveredOrder) {
    put(kThreads + u"/t1"_s, thread(1));
    put(kThreads + u"/t2"_s, thread(2));
    QList<QuerySnapshot> got;
    store->listenQuery(AuthContext::user(u"u1"_s), Query::collection(kThreads).orderedBy(u"rank"_s).limitedToLast(2),
                       [&](const QuerySnapshot& s) { got.append(s); });
    drain();
    put(kThreads + u"/t3"_s, thread(3));
    drain();
    ASSERT_EQ(got.size(), 2);
    QStringList ids;
    for (const auto& d : got[1].documents) ids.append(d.id());
    EXPECT_EQ(ids, (QStringList{u"t2"_s, u"t3"_s}));
    EXPECT_EQ(describe(got[1]), u"removed:t1 0>-1, added:t3 -1>1"_s);
}

class DocumentListener : public StoreTest {};

TEST_F(DocumentListener, FirstSnapshotLaterThenOnlyRealChanges) {
    const QString path = kThreads + u"/t1"_s;
    QList<DocumentSnapshot> got;
    store->listenDocument(AuthContext::user(u"u1"_s), path, [&](const DocumentSnapshot& s) { got.append(s); });
    EXPECT_TRUE(got.isEmpty()) << "first snapshot delivered inside listen()";
    drain();
    ASSERT_EQ(got.size(), 1);
    EXPECT_FALSE(got[0].exists);

    put(path, {{u"a"_s, 1}});
    put(path, {{u"a"_s, 1}});                  // same content: no snapshot
    put(kThreads + u"/other"_s, {{u"a"_s, 1}});  // another document: no snapshot
    drain();
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got[1].exists);
    EXPECT_EQ(got[1].data.value(u"a"_s), i64(1));

    store->commit(AuthContext::admin(), {Write::remove(path)});
    drain();
    ASSERT_EQ(got.size(), 3);
    EXPECT_FALSE(got[2].exists);
}

TEST_F(DocumentListener, CancelStopsDeliveryAtOnceEvenWhenQueued) {
    const QString path = kThreads + u"/t1"_s;
    int docSnapshots = 0, querySnapshots = 0;
    const auto docId = store->listenDocument(AuthContext::user(u"u1"_s), path, [&](const DocumentSnapshot&) { ++docSnapshots; });
    const auto queryId = store->listenQuery(AuthContext::user(u"u1"_s), Query::collection(kThreads),
                                            [&](const QuerySnapshot&) { ++querySnapshots; });
    drain();
    ASSERT_EQ(docSnapshots, 1);
    ASSERT_EQ(querySnapshots, 1);
    put(path, {{u"a"_s, 1}});  // both snapshots are now queued
    store->removeListener(docId);
    store->removeListener(queryId);
    drain();
    put(path, {{u"a"_s, 2}});
    drain();
    EXPECT_EQ(docSnapshots, 1);
    EXPECT_EQ(querySnapshots, 1);
    EXPECT_EQ(store->listenerCount(), 0);
}

TEST_F(DocumentListener, WriterInsideACallbackIsNotReentered) {
    const QString path = kThreads + u"/t1"_s;
    put(path, {{u"n"_s, 0}});
    QList<qint64> seen;
    bool inside = false;
    store->listenDocument(AuthContext::user(u"u1"_s), path, [&](const DocumentSnapshot& s) {
        EXPECT_FALSE(inside) << "delivered re-entrantly";
        const qint64 n = s.data.value(u"n"_s).toLongLong();
        seen.append(n);
        if (n < 3) {
            inside = true;
            store->commit(AuthContext::user(u"u1"_s), {Write::update(path, {{u"n"_s, fv(FieldValue::increment(1))}})});
            inside = false;
        }
    });
    for (int i = 0; i < 10; ++i) drain();
    EXPECT_EQ(seen, (QList<qint64>{0, 1, 2, 3}));
}

}  // namespace
