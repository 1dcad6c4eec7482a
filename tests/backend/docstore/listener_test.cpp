// Live listeners: the first snapshot comes from the event loop, then exactly one snapshot per
// commit that changes the result, with the document changes and their positions; nothing arrives
// inside the writer's call, and nothing at all after cancelling.
#include "store_fixture.h"

#include <QRandomGenerator>
#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

const QString kThreads = u"users/u1/threads"_s;

// Renders each change as "type:id old>new", joined with ", " in the order the snapshot lists them;
// the expected strings use -1 as the old index of an added document and the new index of a removed
// one, and a snapshot without changes gives an empty string.
QString describe(const QuerySnapshot& s) {
    QStringList parts;
    for (const DocumentChange& c : s.changes) {
        // Any type that is neither Added nor Modified is printed as removed.
        const char* type = c.type == DocumentChange::Type::Added ? "added" : c.type == DocumentChange::Type::Modified ? "modified" : "removed";
        parts.append(QString::fromLatin1(type) + u':' + c.document.id() + u' ' + QString::number(c.oldIndex) + u'>' +
                     QString::number(c.newIndex));
    }
    return parts.join(u", "_s);
}

// One parametrized case: its name becomes the test name, its writes are built when the test runs,
// and its changes string is what describe must give for the second snapshot.
struct Step {
    const char* name;
    std::function<QList<Write>()> writes;
    QString changes;  // empty: no snapshot at all
};

// Lets gtest print a Step by its name instead of its raw bytes.
void PrintTo(const Step& s, std::ostream* os) { *os << s.name; }

QList<Write> one(const Write& w) { return {w}; }
// Threads default to not incognito, so they match the listened query unless a case says otherwise.
QVariantMap thread(qint64 rank, bool incognito = false) { return {{u"rank"_s, rank}, {u"isIncognito"_s, incognito}}; }

// Both the parametrized test and the plain TEST_F tests below use this fixture; the latter ignore
// the parameter.
class QueryListener : public StoreTest, public ::testing::WithParamInterface<Step> {};

// The listener follows the two highest ranks among non-incognito threads: t3 (rank 3), t2 (2).
TEST_P(QueryListener, SeesExactlyTheChangesThatAlterItsResult) {
    // Three threads, of which t1 (rank 1) falls just outside the limit of 2 and can be pulled in
    // when t2 or t3 leaves.
    put(kThreads + u"/t1"_s, thread(1));
    put(kThreads + u"/t2"_s, thread(2));
    put(kThreads + u"/t3"_s, thread(3));
    QList<QuerySnapshot> got;
    store->listenQuery(AuthContext::user(u"u1"_s),
                       Query::collection(kThreads).where(u"isIncognito"_s, FilterOp::Equal, false).orderedBy(u"rank"_s, true).limitedTo(2),
                       [&](const QuerySnapshot& s) { got.append(s); });
    drain();
    ASSERT_EQ(got.size(), 1);
    // Descending rank gives t3 at position 0 and t2 at position 1, both new.
    EXPECT_EQ(describe(got[0]), u"added:t3 -1>0, added:t2 -1>1"_s);

    // Still one snapshot right after the commit shows the new one waits for the event loop.
    store->commit(AuthContext::user(u"u1"_s), GetParam().writes());
    EXPECT_EQ(got.size(), 1) << "delivered inside the writer's call";
    drain();
    // An empty expectation means that even after draining no second snapshot may arrive.
    if (GetParam().changes.isEmpty()) {
        EXPECT_EQ(got.size(), 1) << "snapshot for a write that does not alter the result: " << describe(got.last()).toStdString();
    } else {
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(describe(got[1]), GetParam().changes);
    }
}

// The first five cases leave the result's documents and data as they were: t0 and t1 stay below
// the limit, t2 is rewritten with identical values, t9 is incognito, and the write goes to another
// collection. The rest change it, including 2 becoming 2.0, which counts as a modification.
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
                 // Both writes in one commit yield a single snapshot carrying both changes: t3
                 // leaves from position 0, and t5 (rank 5) enters at position 0.
                 return QList<Write>{Write::update(kThreads + u"/t3"_s, {{u"isIncognito"_s, true}}),
                                     Write::set(kThreads + u"/t5"_s, thread(5))};
             },
             u"removed:t3 0>-1, added:t5 -1>0"_s}),
    [](const ::testing::TestParamInfo<Step>& info) { return std::string(info.param.name); });

// With limitedToLast the documents arrive in the query's ascending order, and the change indexes
// refer to that order: t1 leaves from 0 and t3 enters at 1.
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
    // The first snapshot, even for a missing document, is never delivered inside the listen call.
    EXPECT_TRUE(got.isEmpty()) << "first snapshot delivered inside listen()";
    drain();
    ASSERT_EQ(got.size(), 1);
    // The document does not exist yet, so the first snapshot reports exists as false.
    EXPECT_FALSE(got[0].exists);

    // Only this first put changes the document, so exactly one more snapshot is expected from
    // these three writes.
    put(path, {{u"a"_s, 1}});
    put(path, {{u"a"_s, 1}});                  // same content: no snapshot
    put(kThreads + u"/other"_s, {{u"a"_s, 1}});  // another document: no snapshot
    drain();
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got[1].exists);
    EXPECT_EQ(got[1].data.value(u"a"_s), i64(1));

    // A removal produces a snapshot that reports the document as gone.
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
    // Both listeners are removed while their snapshots are still queued; those queued snapshots
    // must be dropped.
    store->removeListener(docId);
    store->removeListener(queryId);
    drain();
    // A later write reaches neither callback, and listenerCount confirms both registrations are
    // gone.
    put(path, {{u"a"_s, 2}});
    drain();
    EXPECT_EQ(docSnapshots, 1);
    EXPECT_EQ(querySnapshots, 1);
    EXPECT_EQ(store->listenerCount(), 0);
}

// The callback commits an increment each time it sees n below 3. Because delivery waits for the
// event loop, it never runs again inside its own commit, so inside stays false.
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
    // Each chained snapshot needs another turn of the loop; ten drains cover 0 to 3 with room to
    // spare and show nothing follows 3.
    for (int i = 0; i < 10; ++i) drain();
    EXPECT_EQ(seen, (QList<qint64>{0, 1, 2, 3}));
}

// Random batches against listeners of several query shapes: after every batch each listener's
// last snapshot equals a fresh run of its query, its changes turn the previous snapshot into the
// new one position by position, and a batch that leaves a result as it was brings it nothing.
TEST_F(QueryListener, ListenersAgreeWithAFreshQueryThroughRandomWrites) {
    const QString items = u"users/u1/projects"_s;  // any collection of the user's own tree
    // The shapes cover key order, descending limit, limitedToLast, equality with rank ties, an OR
    // over two fields, and a range combined with a cursor.
    const QList<std::pair<const char*, Query>> shapes = {
        {"all_by_key", Query::collection(items)},
        {"top_three", Query::collection(items).orderedBy(u"rank"_s, true).limitedTo(3)},
        {"last_two", Query::collection(items).orderedBy(u"rank"_s).limitedToLast(2)},
        {"filtered_with_ties", Query::collection(items).where(u"kind"_s, FilterOp::Equal, u"a"_s).orderedBy(u"rank"_s).limitedTo(4)},
        {"or_filter", Query::collection(items)
                          .where(Filter::orOf({Filter::where(u"kind"_s, FilterOp::Equal, u"b"_s),
                                               Filter::where(u"tags"_s, FilterOp::ArrayContains, u"x"_s)}))
                          .orderedBy(u"rank"_s, true)
                          .limitedTo(3)},
        {"range_with_cursor", Query::collection(items).where(u"rank"_s, FilterOp::GreaterOrEqual, 2).orderedBy(u"rank"_s).startAfter({3}).limitedTo(5)},
    };
    struct Seen {
        QList<QuerySnapshot> snapshots;
    };
    QList<Seen> seen(shapes.size());
    for (qsizetype i = 0; i < shapes.size(); ++i)
        store->listenQuery(AuthContext::user(u"u1"_s), shapes[i].second, [&seen, i](const QuerySnapshot& s) { seen[i].snapshots.append(s); });
    drain();

    auto ids = [](const QList<DocumentSnapshot>& docs) {
        QStringList out;
        for (const DocumentSnapshot& d : docs) out.append(d.id());
        return out;
    };
    // A fixed seed makes every run draw the same writes.
    QRandomGenerator rng(20260413);
    const QStringList kinds{u"a"_s, u"b"_s, u"c"_s};
    for (int step = 0; step < 150; ++step) {
        // Results and snapshot counts are taken before each batch, so the test can tell whether
        // the batch changed a result.
        QList<QList<DocumentSnapshot>> before;
        for (const auto& shape : shapes) before.append(store->runQuery(AuthContext::admin(), shape.second));
        QList<qsizetype> counts;
        for (const Seen& s : seen) counts.append(s.snapshots.size());

        QList<Write> writes;
        QSet<QString> touched;
        // The batch has one to three writes, or fewer when a drawn path repeats, since repeats are
        // skipped.
        const int n = 1 + int(rng.bounded(3));
        for (int w = 0; w < n; ++w) {
            const QString path = items + u"/d"_s + QString::number(rng.bounded(12));
            if (touched.contains(path)) continue;  // one write per document and batch
            touched.insert(path);
            // A draw of 0 removes the document (one in ten). Draws of 1 or 2 update the rank only
            // when the document exists, since an update of a missing document fails the whole
            // batch. Every other draw sets the document in full.
            const int what = int(rng.bounded(10));
            if (what == 0) {
                writes.append(Write::remove(path));
            } else if (what <= 2 && exists(path)) {
                writes.append(Write::update(path, {{u"rank"_s, i64(rng.bounded(6))}}));
            } else {
                // The rank is an integer three times in four and otherwise a double of the same
                // range, so equal-looking values of both kinds meet. One set in eight has no rank
                // at all.
                QVariantMap data{{u"rank"_s, rng.bounded(4) ? i64(rng.bounded(6)) : QVariant(double(rng.bounded(6)))},
                                 {u"kind"_s, kinds.at(rng.bounded(3))}};
                if (rng.bounded(2)) data.insert(u"tags"_s, QVariantList{rng.bounded(2) ? u"x"_s : u"y"_s});
                if (rng.bounded(8) == 0) data.remove(u"rank"_s);
                writes.append(Write::set(path, data));
            }
        }
        store->commit(AuthContext::user(u"u1"_s), writes);
        drain();

        for (qsizetype i = 0; i < shapes.size(); ++i) {
            const char* name = shapes[i].first;
            const QList<DocumentSnapshot> now = store->runQuery(AuthContext::admin(), shapes[i].second);
            const Seen& s = seen[i];
            ASSERT_FALSE(s.snapshots.isEmpty()) << name;
            // The result counts as unchanged only if the same ids come back in the same order with
            // identical data.
            bool same = ids(now) == ids(before[i]);
            for (qsizetype k = 0; same && k < now.size(); ++k) same = documentsIdentical(now[k].data, before[i][k].data);
            // A changed result must bring exactly one new snapshot, and an unchanged one none.
            ASSERT_EQ(s.snapshots.size(), counts[i] + (same ? 0 : 1)) << name << " at step " << step;
            const QuerySnapshot& last = s.snapshots.last();
            ASSERT_EQ(ids(last.documents), ids(now)) << name << " at step " << step;
            for (qsizetype k = 0; k < now.size(); ++k)
                ASSERT_TRUE(documentsIdentical(last.documents[k].data, now[k].data)) << name << " at step " << step;
            if (same) continue;
            // Replaying the changes on the previous snapshot gives this one.
            QList<DocumentSnapshot> replay = s.snapshots[s.snapshots.size() - 2].documents;
            // Changes are applied one after another to the list as it stands. A non-added change
            // is first taken out at its old index, then a non-removed one is put in at its new
            // index, so a modification may also move a document.
            for (const DocumentChange& c : last.changes) {
                if (c.type != DocumentChange::Type::Added) {
                    ASSERT_TRUE(c.oldIndex >= 0 && c.oldIndex < replay.size()) << name << " at step " << step;
                    ASSERT_EQ(replay[c.oldIndex].id(), c.document.id()) << name << " at step " << step;
                    replay.removeAt(c.oldIndex);
                }
                if (c.type != DocumentChange::Type::Removed) {
                    ASSERT_TRUE(c.newIndex >= 0 && c.newIndex <= replay.size()) << name << " at step " << step;
                    replay.insert(c.newIndex, c.document);
                }
            }
            // Only ids are compared here; the data was already checked against the fresh run
            // above.
            ASSERT_EQ(ids(replay), ids(now)) << name << " at step " << step;
        }
    }
}

}  // namespace

// Leaving a long conversation lets go of the pages read for it: the connection's page cache gives them
// back on the event loop's next turn after its listener goes (not while pages stay open and query), the
// listener that stays still hears its writes, and opening the conversation again shows the same.
TEST_F(DocumentListener, ClosingAListenerLetsThePagesReadForItGo) {
    // 2000 messages are written in four commits of 500; the zero-padded names make key order match
    // n.
    const QString chats = kThreads + u"/t1/chats"_s;
    for (int batch = 0; batch < 4; ++batch) {
        QList<Write> writes;
        for (int i = 0; i < 500; ++i) {
            const int n = batch * 500 + i;
            // The text is repeated four times so the conversation spans many pages.
            writes.append(Write::set(chats + u"/m%1"_s.arg(n, 4, 10, QChar(u'0')),
                                     {{u"n"_s, i64(n)}, {u"text"_s, u"A message long enough to fill a few pages: %1"_s.arg(n).repeated(4)}}));
        }
        store->commit(AuthContext::admin(), writes);
    }
    const auto messages = Query::collection(chats).orderedBy(u"n"_s);
    auto listen = [&](QList<DocumentSnapshot>* into) {
        return store->listenQuery(AuthContext::admin(), messages, [into](const QuerySnapshot& s) { *into = s.documents; });
    };
    QList<DocumentSnapshot> first, again;
    int threadSnapshots = 0;
    // This listener on the threads collection stays open throughout, to show it keeps working
    // after the conversation's listener is removed.
    store->listenQuery(AuthContext::admin(), Query::collection(kThreads), [&](const QuerySnapshot&) { ++threadSnapshots; });
    const auto conversation = listen(&first);
    drain();
    ASSERT_EQ(first.size(), 2000);
    const qint64 whileOpen = store->cachedPageBytes();
    // While the 2000-message listener is open, more than 512 KiB of pages are cached.
    ASSERT_GT(whileOpen, 512 * 1024);
    (void)store->runQuery(AuthContext::admin(), messages.limitedTo(30));
    drain();
    EXPECT_GE(store->cachedPageBytes(), whileOpen);  // queries while pages stay open keep the cache

    store->removeListener(conversation);
    EXPECT_GE(store->cachedPageBytes(), whileOpen);  // not inside the call
    drain();
    // After the loop's next turn the cache falls below an eighth of its size while the
    // conversation was open.
    EXPECT_LT(store->cachedPageBytes(), whileOpen / 8);

    put(kThreads + u"/t2"_s, {{u"a"_s, 1}});
    drain();
    // The initial snapshot plus one for the write to t2.
    EXPECT_EQ(threadSnapshots, 2);
    // Listening again reads everything back; every path and document must match the first time.
    listen(&again);
    drain();
    ASSERT_EQ(again.size(), first.size());
    for (int i = 0; i < first.size(); ++i) {
        ASSERT_EQ(again[i].path, first[i].path);
        ASSERT_EQ(again[i].data, first[i].data);
    }
}
