// Composite group indexes: a query branch whose equalities and order match one reads its first
// documents straight off the index and stops at the limit. Every answer must be the one the store
// gives without those indexes (ties by path, cursors, the missing-field and != rules, OR branches
// that meet the same documents), writes of every kind must leave exactly the entries a fresh
// build would hold, and a file written before the indexes existed gets them later without
// answering differently meanwhile.
#include "store_fixture.h"

#include "docstore/composite_index.h"
#include "docstore/document_reference.h"
#include "docstore/value_codec.h"

#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

const QStringList kOwners = {u"a"_s, u"a-b"_s, u"ab"_s, u"b"_s};

QVariant referenceTo(const QString& path) { return QVariant::fromValue(DocumentReference{path}); }

Filter ownedOrJoined(const QString& uid) {
    return Filter::orOf({Filter::where(u"userId"_s, FilterOp::Equal, uid), Filter::where(u"members"_s, FilterOp::ArrayContains, uid)});
}
Filter notIncognito() { return Filter::where(u"isIncognito"_s, FilterOp::Equal, false); }

Query recent(const QString& uid, int limit) {
    return Query::group(u"threads"_s)
        .where(Filter::andOf({ownedOrJoined(uid), notIncognito()}))
        .orderedBy(u"isPinned"_s, true)
        .orderedBy(u"createdAt"_s, true)
        .limitedTo(limit);
}
// The same threads in the index's reverse order: unpinned first, oldest first.
Query oldestFirst(const QString& uid, int limit) {
    return Query::group(u"threads"_s)
        .where(Filter::andOf({ownedOrJoined(uid), notIncognito()}))
        .orderedBy(u"isPinned"_s)
        .orderedBy(u"createdAt"_s)
        .limitedTo(limit);
}

// Every entry of the composite indexes in a file, named by index, bytes and document path (row
// ids and index ids differ between files that hold the same documents).
QStringList compositeEntries(const QString& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT i.def || ' ' || hex(c.eq) || ' ' || hex(c.ord) || ' ' || co.path || '/' || d.name "
                                 "FROM cidx c JOIN cindexes i ON i.id = c.ix JOIN docs d ON d.id = c.doc "
                                 "JOIN colls co ON co.id = d.coll ORDER BY 1",
                                 -1, &s, nullptr),
              SQLITE_OK);
    QStringList out;
    while (sqlite3_step(s) == SQLITE_ROW) out.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

void execSql(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// ---- the byte form of the entries ------------------------------------------------------------

QByteArray component(const QByteArray& key, bool descending) {
    QByteArray out;
    composite_key::append(out, key, descending);
    return out;
}

TEST(CompositeKey, ComponentsSortAsTheirKeysAndConcatenateAsTuples) {
    const QByteArray longA = QByteArray(1024, 'x') + "a";
    const QByteArray longB = QByteArray(1024, 'x') + "b";
    // In ascending key order: zero bytes inside, prefixes, a key of exactly the kept length and
    // longer keys that share it (cut: equal to each other, after the exact one).
    const QList<QByteArray> ascending = {QByteArray(),       QByteArray(1, '\0'), QByteArray("\0\0", 2), QByteArray("\0\x01", 2),
                                         QByteArray("a"),    QByteArray("a\0", 2), QByteArray("a\0b", 3), QByteArray("ab"),
                                         QByteArray(1024, 'x'), longA,           QByteArray("\xFF"),   QByteArray("\xFF\xFF")};
    for (qsizetype i = 0; i + 1 < ascending.size(); ++i) {
        const QByteArray a = ascending[i], b = ascending[i + 1];
        const bool bothCut = a.size() > 1024 && b.size() > 1024;
        EXPECT_LT(component(a, false), component(b, false)) << i;
        EXPECT_GT(component(a, true), component(b, true)) << i;
        EXPECT_FALSE(bothCut);
    }
    bool cut = false;
    QByteArray out;
    composite_key::append(out, longB, false, &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(out, component(longA, false));  // cut at the same place: one entry order, read as a tie

    // ("a", "z") before ("ab", "a"), though "az" sorts after "aba".
    EXPECT_LT(component("a", false) + component("z", false), component("ab", false) + component("a", false));
    EXPECT_LT(component("a", true) + component("a", false), component("a", true) + component("b", false));
    EXPECT_EQ(composite_key::successor("ab\xFF\xFF"), QByteArray("ac"));
    EXPECT_TRUE(composite_key::successor("\xFF\xFF").isEmpty());
}

TEST(CompositeKey, DefinitionsTheIndexCannotServeAreRefused) {
    struct Case {
        const char* what;
        CompositeIndex index;
    };
    const std::pair<QString, bool> created{u"createdAt"_s, true};
    const Case cases[] = {
        {"no equality field", {u"threads"_s, {}, {created}}},
        {"two array fields", {u"threads"_s, {u"[]members"_s, u"[]tags"_s}, {created}}},
        {"a field twice", {u"threads"_s, {u"userId"_s, u"userId"_s}, {created}}},
        {"the document key compared", {u"threads"_s, {u"__name__"_s}, {created}}},
        {"the document key ordered", {u"threads"_s, {u"userId"_s}, {{u"__name__"_s, false}}}},
        {"an order field twice", {u"threads"_s, {u"userId"_s}, {created, created}}},
        {"a bad collection id", {u"a/b"_s, {u"userId"_s}, {created}}},
    };
    for (const Case& c : cases) EXPECT_THROW((void)CompiledComposite(c.index), Error) << c.what;
}

// ---- answers with and without the indexes ----------------------------------------------------

// The same writes go to a store with the default composite indexes and to one without any; every
// query must answer the same in both.
class CompositeWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        indexed.open(indexedFile());
        plain.open(dir.filePath(u"plain.sqlite"_s), defaultGroupIndexes(), {});
        ASSERT_TRUE(indexed.compositeIndexesReady());
    }

    QString indexedFile() const { return dir.filePath(u"indexed.sqlite"_s); }

    void write(const QList<Write>& writes) {
        indexed.commit(AuthContext::admin(), writes);
        plain.commit(AuthContext::admin(), writes);
    }

    // Owners whose names are prefixes of each other (ties by path), few distinct times (ties by
    // order values), documents without an order field or without isIncognito, members listed twice,
    // an owner not among the members and members that are no list.
    void seed() {
        QList<Write> writes;
        for (qsizetype o = 0; o < kOwners.size(); ++o) {
            const QString owner = kOwners[o];
            for (int t = 0; t < 12; ++t) {
                QVariantMap doc{{u"userId"_s, owner}, {u"title"_s, u"T%1"_s.arg(t)}, {u"isPublic"_s, t % 2 == 0}};
                if (t != 5) doc.insert(u"createdAt"_s, ts(100 + (t * 7 + o) % 4));
                if (t != 7) doc.insert(u"isPinned"_s, t % 3 == 0);
                if (t != 9) doc.insert(u"isIncognito"_s, t % 5 == 4);
                QVariantList members;
                if (t != 2) members.append(owner);
                if (t % 4 == 1) members << kOwners[(o + 1) % kOwners.size()] << kOwners[(o + 1) % kOwners.size()];
                if (t == 11) members << kOwners[(o + 2) % kOwners.size()];
                doc.insert(u"members"_s, t == 10 ? QVariant(owner) : QVariant(members));
                writes.append(Write::set(u"users/%1/threads/t%2"_s.arg(owner).arg(t), doc));
            }
        }
        write(writes);
    }

    static QStringList paths(const QList<DocumentSnapshot>& docs) {
        QStringList out;
        for (const DocumentSnapshot& d : docs) out.append(d.path);
        return out;
    }

    void expectSame(const Query& q, const QString& what) {
        const QList<DocumentSnapshot> got = indexed.runQuery(AuthContext::admin(), q);
        const QList<DocumentSnapshot> want = plain.runQuery(AuthContext::admin(), q);
        ASSERT_EQ(paths(got), paths(want)) << qPrintable(what);
        for (qsizetype i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].data, want[i].data) << qPrintable(what + u" "_s + got[i].path);
    }

    // The app's group queries over threads and their variants: limits that end inside ties,
    // cursors of every kind (with and without the document key), the reversed order, ranges and
    // != beside the equalities, in-lists.
    void expectSameForEveryone(const QString& when) {
        struct Case {
            QString name;
            std::function<Query(const QString&)> make;
        };
        const QList<Case> cases = {
            {u"recent 30"_s, [](const QString& u) { return recent(u, 30); }},
            {u"recent 5"_s, [](const QString& u) { return recent(u, 5); }},
            {u"recent 1"_s, [](const QString& u) { return recent(u, 1); }},
            {u"start after pinned"_s, [](const QString& u) { return recent(u, 3).startAfter({true}); }},
            {u"start at a time"_s, [](const QString& u) { return recent(u, 3).startAt({false, ts(102)}); }},
            {u"start after a document"_s,
             [](const QString& u) { return recent(u, 4).startAfter({false, ts(101), referenceTo(u"users/a/threads/t1"_s)}); }},
            {u"end before a time"_s, [](const QString& u) { return recent(u, 3).endBefore({false, ts(101)}); }},
            {u"end at a time"_s, [](const QString& u) { return recent(u, 30).endAt({false, ts(102)}); }},
            {u"last three"_s, [](const QString& u) { return recent(u, 3).limitedToLast(3); }},
            {u"last three after a time"_s, [](const QString& u) { return recent(u, 3).startAfter({true, ts(103)}).limitedToLast(3); }},
            {u"reversed order"_s, [](const QString& u) { return oldestFirst(u, 4); }},
            {u"reversed order from a time"_s,
             [](const QString& u) { return oldestFirst(u, 4).startAt({false, ts(101)}).endBefore({true, ts(102)}); }},
            {u"last three up to a time"_s, [](const QString& u) { return recent(u, 30).endAt({false, ts(102)}).limitedToLast(3); }},
            {u"joined, newest"_s,
             [](const QString& u) {
                 return Query::group(u"threads"_s)
                     .where(Filter::andOf({Filter::where(u"members"_s, FilterOp::ArrayContains, u), notIncognito()}))
                     .orderedBy(u"createdAt"_s, true)
                     .limitedTo(2);
             }},
            {u"visible, newest, after a time"_s,
             [](const QString& u) {
                 return Query::group(u"threads"_s)
                     .where(Filter::andOf({ownedOrJoined(u), notIncognito()}))
                     .orderedBy(u"createdAt"_s, true)
                     .startAfter({ts(102)})
                     .limitedTo(5);
             }},
            {u"a range on an order field"_s,
             [](const QString& u) {
                 return recent(u, 4).where(Filter::where(u"createdAt"_s, FilterOp::Greater, ts(100)));
             }},
            {u"!= beside the equalities"_s,
             [](const QString& u) { return recent(u, 3).where(Filter::where(u"isPublic"_s, FilterOp::NotEqual, true)); }},
            {u"an in-list of owners"_s,
             [](const QString& u) {
                 return Query::group(u"threads"_s)
                     .where(Filter::andOf({Filter::where(u"userId"_s, FilterOp::In, QVariantList{u, u"b"_s}), notIncognito()}))
                     .orderedBy(u"isPinned"_s, true)
                     .orderedBy(u"createdAt"_s, true)
                     .limitedTo(4);
             }},
        };
        for (const QString& uid : kOwners + QStringList{u"nobody"_s})
            for (const Case& c : cases) expectSame(c.make(uid), when + u": "_s + c.name + u" for "_s + uid);
    }

    QTemporaryDir dir;
    DocumentStore indexed, plain;
};

TEST_F(CompositeWalk, AnswersAsWithoutTheIndexesThroughEveryKindOfWrite) {
    seed();
    expectSameForEveryone(u"seeded"_s);

    struct Step {
        QString name;
        QList<Write> writes;
    };
    const QList<Step> steps = {
        {u"a thread pinned"_s, {Write::update(u"users/a/threads/t4"_s, {{u"isPinned"_s, true}})}},
        {u"a member removed from the array"_s,
         {Write::update(u"users/a/threads/t1"_s, {{u"members"_s, FieldValue::arrayRemove({u"a-b"_s}).toVariant()}})}},
        {u"a member added"_s,
         {Write::update(u"users/b/threads/t3"_s, {{u"members"_s, FieldValue::arrayUnion({u"a"_s}).toVariant()}})}},
        {u"the order field removed"_s, {Write::update(u"users/ab/threads/t4"_s, {{u"createdAt"_s, FieldValue::deleteField().toVariant()}})}},
        {u"the order field given back"_s, {Write::update(u"users/a/threads/t5"_s, {{u"createdAt"_s, ts(103)}})}},
        {u"a thread deleted"_s, {Write::remove(u"users/b/threads/t0"_s)}},
        {u"a batch"_s,
         {Write::set(u"users/a/threads/new"_s, {{u"userId"_s, u"a"_s}, {u"members"_s, QVariantList{u"a"_s, u"b"_s, u"b"_s}},
                                                {u"isPinned"_s, false}, {u"isIncognito"_s, false}, {u"createdAt"_s, ts(101)}}),
          Write::update(u"users/a-b/threads/t6"_s, {{u"isIncognito"_s, true}}),
          Write::update(u"users/b/threads/t3"_s, {{u"userId"_s, u"a"_s}}),
          Write::setMerge(u"users/a/threads/t8"_s, {{u"members"_s, QVariantList{u"b"_s}}})}},
    };
    for (const Step& s : steps) {
        write(s.writes);
        expectSameForEveryone(s.name);
    }

    // A batch that fails leaves no entry of its other writes behind.
    const QList<Write> failing = {Write::update(u"users/a/threads/t0"_s, {{u"isPinned"_s, false}}),
                                  Write::update(u"users/a/threads/missing"_s, {{u"isPinned"_s, true}})};
    EXPECT_THROW(indexed.commit(AuthContext::admin(), failing), Error);
    expectSameForEveryone(u"after a failed batch"_s);

    // The entries are exactly those of a file given the same documents in one go.
    QTemporaryDir other;
    DocumentStore fresh;
    fresh.open(other.filePath(u"fresh.sqlite"_s));
    QList<Write> copy;
    for (const DocumentSnapshot& d : indexed.runQuery(AuthContext::admin(), Query::group(u"threads"_s).where(u"userId"_s, FilterOp::NotEqual, u""_s)))
        copy.append(Write::set(d.path, d.data));
    fresh.commit(AuthContext::admin(), copy);
    const QStringList kept = compositeEntries(indexedFile());
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_EQ(kept, compositeEntries(other.filePath(u"fresh.sqlite"_s)));
}

TEST_F(CompositeWalk, ALimitedQueryReadsItsDocumentsOffTheIndex) {
    seed();
    const Query q = recent(u"a"_s, 30);
    const QStringList before = paths(indexed.runQuery(AuthContext::admin(), q));
    ASSERT_TRUE(before.contains(u"users/a/threads/t0"_s));
    // Without its entries the thread is not found by the walk, while a query the indexes do not
    // serve (no limit) still finds it: the limited one reads the composite index.
    execSql(indexedFile(), "DELETE FROM cidx WHERE doc = (SELECT d.id FROM docs d JOIN colls c ON c.id = d.coll "
                           "WHERE c.path = 'users/a/threads' AND d.name = 't0')");
    EXPECT_FALSE(paths(indexed.runQuery(AuthContext::admin(), q)).contains(u"users/a/threads/t0"_s));
    Query unlimited = q;
    unlimited.limit = -1;
    EXPECT_TRUE(paths(indexed.runQuery(AuthContext::admin(), unlimited)).contains(u"users/a/threads/t0"_s));
}

// Values whose keys are longer than the index keeps are cut: such entries tie, and the walk must
// still return them in full order, ties by path, in both directions and after a long cursor.
TEST(CompositeLongValues, OrderedAsWithoutTheIndex) {
    QTemporaryDir dir;
    const GroupIndexes groups{{u"notes"_s, {u"owner"_s, u"title"_s}}};
    DocumentStore indexed, plain;
    indexed.open(dir.filePath(u"indexed.sqlite"_s), groups, {{u"notes"_s, {u"owner"_s}, {{u"title"_s, false}}}});
    plain.open(dir.filePath(u"plain.sqlite"_s), groups, {});
    const QString shared(1100, u'm');
    const QStringList titles = {u"a"_s, shared + u"c"_s, shared + u"a"_s, shared.left(1020), shared + u"b"_s, u"z"_s, shared + u"a"_s};
    QList<Write> writes;
    for (qsizetype i = 0; i < titles.size(); ++i)
        for (const QString& folder : {u"p"_s, u"q"_s})
            writes.append(Write::set(u"%1/x/notes/n%2"_s.arg(folder).arg(i), {{u"owner"_s, u"o"_s}, {u"title"_s, titles[i]}}));
    indexed.commit(AuthContext::admin(), writes);
    plain.commit(AuthContext::admin(), writes);
    const Query base = Query::group(u"notes"_s).where(u"owner"_s, FilterOp::Equal, u"o"_s);
    const QList<std::pair<QString, Query>> queries = {
        {u"ascending 3"_s, base.orderedBy(u"title"_s).limitedTo(3)},
        {u"ascending 6"_s, base.orderedBy(u"title"_s).limitedTo(6)},
        {u"descending 4"_s, base.orderedBy(u"title"_s, true).limitedTo(4)},
        {u"after a long title"_s, base.orderedBy(u"title"_s).startAfter({QVariant(shared + u"a"_s)}).limitedTo(3)},
        {u"last two before a long title"_s, base.orderedBy(u"title"_s).endBefore({QVariant(shared + u"b"_s)}).limitedToLast(2)},
    };
    // Owners as long values that share the part the index keeps: the entries of both match the
    // walk, and only the documents tell them apart.
    QList<Write> longOwners;
    for (int i = 0; i < 4; ++i)
        longOwners.append(Write::set(u"r/x/notes/l%1"_s.arg(i), {{u"owner"_s, QString(shared + (i % 2 ? u"y"_s : u"x"_s))}, {u"title"_s, u"t%1"_s.arg(i)}}));
    indexed.commit(AuthContext::admin(), longOwners);
    plain.commit(AuthContext::admin(), longOwners);
    const QList<std::pair<QString, Query>> longOwnerQueries = {
        {u"a long owner"_s, Query::group(u"notes"_s).where(u"owner"_s, FilterOp::Equal, QString(shared + u"x"_s)).orderedBy(u"title"_s).limitedTo(5)},
        {u"long owners in a list"_s,
         Query::group(u"notes"_s).where(u"owner"_s, FilterOp::In, QVariantList{QString(shared + u"y"_s), u"o"_s}).orderedBy(u"title"_s, true).limitedTo(3)},
    };
    for (const auto& [what, q] : queries + longOwnerQueries) {
        QStringList got, want;
        for (const DocumentSnapshot& d : indexed.runQuery(AuthContext::admin(), q)) got.append(d.path);
        for (const DocumentSnapshot& d : plain.runQuery(AuthContext::admin(), q)) want.append(d.path);
        EXPECT_EQ(got, want) << qPrintable(what);
        EXPECT_FALSE(got.isEmpty()) << qPrintable(what);
    }
}

// A file written before the composite indexes existed: it opens at once, answers the same while
// its documents get their entries in steps from the event loop (writes meanwhile included), and
// ends with the entries a fresh file would hold.
TEST(CompositeLateBuild, AnOlderFileIsIndexedInStepsAndAnswersTheSameMeanwhile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"older.sqlite"_s);
    QList<Write> writes;
    for (int u = 0; u < 6; ++u)
        for (int t = 0; t < 220; ++t)  // more documents than one step gives entries to
            writes.append(Write::set(u"users/u%1/threads/t%2"_s.arg(u).arg(t),
                                     {{u"userId"_s, u"u%1"_s.arg(u)}, {u"members"_s, QVariantList{u"u%1"_s.arg(u), u"u%1"_s.arg((u + 1) % 6)}},
                                      {u"isPinned"_s, t % 9 == 0}, {u"isIncognito"_s, t % 7 == 0}, {u"createdAt"_s, ts(1000 + t)}}));
    {
        DocumentStore older;
        older.open(file);
        for (qsizetype i = 0; i < writes.size(); i += DocumentStore::kMaxWritesPerBatch)
            older.commit(AuthContext::admin(), writes.mid(i, DocumentStore::kMaxWritesPerBatch));
    }
    execSql(file, "DROP TABLE cidx; DROP TABLE cindexes;");  // as the earlier program left it

    DocumentStore reference;
    reference.open(dir.filePath(u"reference.sqlite"_s), defaultGroupIndexes(), {});
    for (qsizetype i = 0; i < writes.size(); i += DocumentStore::kMaxWritesPerBatch)
        reference.commit(AuthContext::admin(), writes.mid(i, DocumentStore::kMaxWritesPerBatch));

    DocumentStore store;
    store.open(file);
    EXPECT_FALSE(store.compositeIndexesReady());  // nothing was built while opening
    auto expectSame = [&](const QString& when) {
        for (int u = 0; u < 6; ++u) {
            const QString uid = u"u%1"_s.arg(u);
            QStringList got, want;
            for (const DocumentSnapshot& d : store.runQuery(AuthContext::admin(), recent(uid, 30))) got.append(d.path);
            for (const DocumentSnapshot& d : reference.runQuery(AuthContext::admin(), recent(uid, 30))) want.append(d.path);
            EXPECT_EQ(got, want) << qPrintable(when + u" "_s + uid);
        }
    };
    expectSame(u"before the build"_s);

    // One step, then writes on both sides of where it stopped.
    QCoreApplication::processEvents();
    const QList<Write> meanwhile = {Write::update(u"users/u5/threads/t219"_s, {{u"isPinned"_s, true}}),
                                    Write::update(u"users/u0/threads/t3"_s, {{u"isIncognito"_s, true}}),
                                    Write::remove(u"users/u4/threads/t200"_s),
                                    Write::set(u"users/u2/threads/late"_s, {{u"userId"_s, u"u2"_s}, {u"members"_s, QVariantList{u"u2"_s}},
                                                                            {u"isPinned"_s, true}, {u"isIncognito"_s, false},
                                                                            {u"createdAt"_s, ts(5)}})};
    store.commit(AuthContext::admin(), meanwhile);
    reference.commit(AuthContext::admin(), meanwhile);
    expectSame(u"during the build"_s);

    for (int i = 0; i < 1000 && !store.compositeIndexesReady(); ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(store.compositeIndexesReady());
    expectSame(u"after the build"_s);

    DocumentStore fresh;
    fresh.open(dir.filePath(u"fresh.sqlite"_s));
    QList<Write> copy;
    for (const DocumentSnapshot& d : store.runQuery(AuthContext::admin(), Query::group(u"threads"_s).where(u"userId"_s, FilterOp::NotEqual, u""_s)))
        copy.append(Write::set(d.path, d.data));
    for (qsizetype i = 0; i < copy.size(); i += DocumentStore::kMaxWritesPerBatch)
        fresh.commit(AuthContext::admin(), copy.mid(i, DocumentStore::kMaxWritesPerBatch));
    EXPECT_EQ(compositeEntries(file), compositeEntries(dir.filePath(u"fresh.sqlite"_s)));

    // Opened again, the file is ready at once: the build is not repeated.
    store.close();
    DocumentStore again;
    again.open(file);
    EXPECT_TRUE(again.compositeIndexesReady());
}

}  // namespace
