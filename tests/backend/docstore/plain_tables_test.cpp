// The store's answers to the side bar's recent-threads question and to a thread's message page
// must equal those of the same data in plain SQLite tables asked with hand-written SQL (the
// bench's floor), for every user of generated data sets: whatever plan the store picks, it may not
// return a different page, a different order or another document's fields.
#include "store_fixture.h"

#include "plain_thread_tables.h"

#include "docstore/query.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

// Owner names where one is a prefix of another, so that ties broken by path show whether the
// path is compared segment by segment.
const QStringList kUsers = {u"a"_s, u"a-b"_s, u"ab"_s, u"b"_s, u"user1"_s, u"user10"_s, u"z"_s, u"\u00e9"_s};

Query recentThreads(const QString& uid, int limit) {
    return Query::group(u"threads"_s)
        .where(Filter::andOf({Filter::orOf({Filter::where(u"userId"_s, FilterOp::Equal, uid),
                                            Filter::where(u"members"_s, FilterOp::ArrayContains, uid)}),
                              Filter::where(u"isIncognito"_s, FilterOp::Equal, false)}))
        .orderedBy(u"isPinned"_s, true)
        .orderedBy(u"createdAt"_s, true)
        .limitedTo(limit);
}

// Compares the store's documents with the floor's rows: the same paths in the same order and the
// same values in every plain column (the lists the floor keeps as text are left out).
void expectSameAnswer(const QList<DocumentSnapshot>& docs, const QList<floor::Row>& rows, const QStringList& columns,
                      const QString& what) {
    QStringList storePaths, floorPaths;
    for (const DocumentSnapshot& d : docs) storePaths.append(d.path);
    for (const floor::Row& r : rows) floorPaths.append(r.path);
    ASSERT_EQ(storePaths, floorPaths) << qPrintable(what);
    for (qsizetype i = 0; i < docs.size(); ++i) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QVariant stored = docs[i].data.value(columns[c]);
            const int type = stored.metaType().id();
            if (type == QMetaType::QVariantList || type == QMetaType::QVariantMap) continue;
            QVariant expected = stored;
            if (stored.metaType() == QMetaType::fromType<Timestamp>()) {
                const Timestamp t = stored.value<Timestamp>();
                expected = QVariant::fromValue(t.seconds * 1'000'000'000LL + t.nanoseconds);
            } else if (type == QMetaType::Bool) {
                expected = QVariant::fromValue(qint64(stored.toBool() ? 1 : 0));
            }
            EXPECT_EQ(expected, rows[i].values.value(c)) << qPrintable(what + u" "_s + docs[i].path + u" "_s + columns[c]);
        }
    }
}

class PlainTablesAgree : public StoreTest, public ::testing::WithParamInterface<quint32> {};

TEST_P(PlainTablesAgree, RecentThreadsAndMessagePagesForEveryUser) {
    QRandomGenerator rng(GetParam());
    floor::PlainThreadTables plain;
    plain.open(dir.filePath(u"floor.sqlite"_s));

    // Threads with few distinct times and flags, so that pages end inside runs of ties.
    QList<Write> writes;
    QList<floor::PlainThreadTables::Thread> threads;
    QList<std::pair<QString, QString>> chatThreads;  // (owner, thread) with messages
    for (const QString& owner : kUsers) {
        const int count = rng.bounded(40);
        for (int t = 0; t < count; ++t) {
            const QString id = u"t"_s + QString::number(rng.bounded(1000));
            QVariantList members;
            if (rng.bounded(8) != 0) members.append(owner);  // now and then an owner left their group
            for (const QString& other : kUsers)
                if (other != owner && rng.bounded(6) == 0) members.append(other);
            const QString title = u"Thread "_s + id;
            const QVariantMap doc{{u"userId"_s, owner},
                                  {u"title"_s, title},
                                  {u"titleLowercase"_s, title.toLower()},
                                  {u"firstPrompt"_s, QString(u"prompt "_s + QString::number(rng.bounded(100)))},
                                  {u"files"_s, QVariant()},
                                  {u"isPinned"_s, rng.bounded(5) == 0},
                                  {u"isGroup"_s, members.size() > 1},
                                  {u"isIncognito"_s, rng.bounded(4) == 0},
                                  {u"isPublic"_s, false},
                                  {u"permission"_s, u"private"_s},
                                  {u"members"_s, members},
                                  {u"createdAt"_s, ts(1'700'000'000 + rng.bounded(12), rng.bounded(2))},
                                  {u"updatedAt"_s, ts(1'700'000'000 + rng.bounded(1000))}};
            bool duplicate = false;
            for (const auto& th : std::as_const(threads)) duplicate = duplicate || (th.owner == owner && th.id == id);
            if (duplicate) continue;
            writes.append(Write::set(u"users/%1/threads/%2"_s.arg(owner, id), doc));
            threads.append({owner, id, doc});
            if (rng.bounded(4) == 0) chatThreads.append({owner, id});
        }
    }
    for (qsizetype i = 0; i < writes.size(); i += DocumentStore::kMaxWritesPerBatch)
        store->commit(AuthContext::admin(), writes.mid(i, DocumentStore::kMaxWritesPerBatch));
    plain.insertThreads(threads);

    for (const auto& [owner, thread] : std::as_const(chatThreads)) {
        QList<Write> messageWrites;
        QList<floor::PlainThreadTables::Message> messages;
        const int count = rng.bounded(60);
        for (int m = 0; m < count; ++m) {
            const QString id = u"m"_s + QString::number(m * 7919 % 1000);  // ids out of time order
            const QVariantMap doc{{u"authorId"_s, owner},
                                  {u"role"_s, m % 2 ? u"model"_s : u"user"_s},
                                  {u"sender"_s, owner},
                                  {u"text"_s, QString(u"message "_s + id)},
                                  {u"status"_s, u"completed"_s},
                                  {u"likedBy"_s, QVariantList{}},
                                  {u"createdAt"_s, ts(1'700'000'000 + rng.bounded(20))}};
            messageWrites.append(Write::set(u"users/%1/threads/%2/chats/%3"_s.arg(owner, thread, id), doc));
            messages.append({owner, thread, id, doc});
        }
        store->commit(AuthContext::admin(), messageWrites);
        plain.insertMessages(messages);
    }

    for (const int limit : {1, 4, 30}) {
        for (const QString& uid : kUsers) {
            const QString what = u"recent threads of %1, limit %2"_s.arg(uid).arg(limit);
            expectSameAnswer(store->runQuery(AuthContext::user(uid), recentThreads(uid, limit)), plain.recentThreads(uid, limit),
                             floor::PlainThreadTables::threadColumns(), what);
        }
        for (const auto& [owner, thread] : std::as_const(chatThreads)) {
            const QString chats = u"users/%1/threads/%2/chats"_s.arg(owner, thread);
            const Query page = Query::collection(chats).orderedBy(u"createdAt"_s, true).limitedTo(limit);
            expectSameAnswer(store->runQuery(AuthContext::user(owner), page), plain.messagePage(owner, thread, limit),
                             floor::PlainThreadTables::messageColumns(), u"page of %1, limit %2"_s.arg(chats).arg(limit));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PlainTablesAgree, ::testing::Values(1u, 2u, 3u, 4u, 5u));

}  // namespace
