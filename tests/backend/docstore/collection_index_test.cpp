// A collection's fields enter its index when a query first reads through them; from then on every
// write, by this connection or another one, keeps those rows right. Files of the earlier layout,
// with rows for every field, open and answer the same.
#include "store_fixture.h"

#include "docstore/value_codec.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

// Queries run as admin and are reduced to document names, the last path segment, in the order the
// store returns them. The three queries read items through different fields and kinds of lookup:
// equality, array membership and ordering.
class CollectionIndex : public StoreTest {
protected:
    // Takes a store so tests can query through a second connection to the same file.
    QStringList ids(DocumentStore& s, const Query& q) {
        QStringList out;
        for (const DocumentSnapshot& d : s.runQuery(AuthContext::admin(), q)) out.append(d.path.section(u'/', -1));
        return out;
    }
    QStringList ids(const Query& q) { return ids(*store, q); }
    static Query colour(const QString& c) { return Query::collection(u"items"_s).where(u"colour"_s, FilterOp::Equal, c); }
    static Query tagged(const QString& t) { return Query::collection(u"items"_s).where(u"tags"_s, FilterOp::ArrayContains, t); }
    static Query bySize() { return Query::collection(u"items"_s).orderedBy(u"size"_s); }
};

TEST_F(CollectionIndex, FieldsIndexedByAFirstQueryFollowLaterWritesAndAReopen) {
    put(u"items/a"_s, {{u"colour"_s, u"red"_s}, {u"tags"_s, QVariantList{u"x"_s}}, {u"size"_s, i64(3)}});
    put(u"items/b"_s, {{u"colour"_s, u"blue"_s}, {u"size"_s, i64(1)}});
    EXPECT_EQ(ids(colour(u"red"_s)), QStringList{u"a"_s});
    EXPECT_EQ(ids(tagged(u"x"_s)), QStringList{u"a"_s});
    EXPECT_EQ(ids(bySize()), (QStringList{u"b"_s, u"a"_s}));

    // One commit holds three writes. It must replace a's red and 3 rows with blue and 0, add c's
    // rows including both tags, and drop every row of b.
    store->commit(AuthContext::admin(), {Write::update(u"items/a"_s, {{u"colour"_s, u"blue"_s}, {u"size"_s, i64(0)}}),
                                         Write::set(u"items/c"_s, {{u"colour"_s, u"red"_s}, {u"tags"_s, QVariantList{u"y"_s, u"x"_s}}, {u"size"_s, i64(2)}}),
                                         Write::remove(u"items/b"_s)});
    EXPECT_EQ(ids(colour(u"red"_s)), QStringList{u"c"_s});
    EXPECT_EQ(ids(colour(u"blue"_s)), QStringList{u"a"_s});
    EXPECT_EQ(ids(tagged(u"x"_s)), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_EQ(ids(tagged(u"y"_s)), QStringList{u"c"_s});
    // Sizes are now a 0 and c 2, and b is gone, hence a before c.
    EXPECT_EQ(ids(bySize()), (QStringList{u"a"_s, u"c"_s}));

    // After reopening, later writes must still be seen by the same three queries.
    store->close();
    store->open(filePath());
    put(u"items/d"_s, {{u"colour"_s, u"red"_s}, {u"size"_s, i64(1)}});
    store->commit(AuthContext::admin(), {Write::update(u"items/c"_s, {{u"tags"_s, QVariantList{u"y"_s}}})});
    EXPECT_EQ(ids(colour(u"red"_s)), (QStringList{u"c"_s, u"d"_s}));
    EXPECT_EQ(ids(tagged(u"x"_s)), QStringList{u"a"_s});
    // Trace: a 0, d 1, c 2. The update removed c's tag x, so only a still holds x.
    EXPECT_EQ(ids(bySize()), (QStringList{u"a"_s, u"d"_s, u"c"_s}));
}

// The other connection indexes colour after this one has read the list of indexed fields. This
// connection's later put and update must still maintain those rows, or b would be missing under
// red and a would remain there.
TEST_F(CollectionIndex, AFieldIndexedThroughAnotherConnectionIsKeptByThisOne) {
    DocumentStore other;
    other.open(filePath());
    put(u"items/a"_s, {{u"colour"_s, u"red"_s}});  // this connection has read the collection's index list
    EXPECT_EQ(ids(other, colour(u"red"_s)), QStringList{u"a"_s});  // the other one indexes the field
    put(u"items/b"_s, {{u"colour"_s, u"red"_s}});
    store->commit(AuthContext::admin(), {Write::update(u"items/a"_s, {{u"colour"_s, u"green"_s}})});
    EXPECT_EQ(ids(other, colour(u"red"_s)), QStringList{u"b"_s});
    EXPECT_EQ(ids(other, colour(u"green"_s)), QStringList{u"a"_s});
}

// Builds by hand what the earlier layout kept: an index row for every field of every document.
void writeEarlierLayoutRows(const QString& file) {
    // Removes idxfields and the layout marker so the file reads as the earlier layout. Then one
    // idx row is inserted per field of each document.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    auto exec = [&](const QByteArray& sql) { ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.constData(); };
    exec("DROP TABLE idxfields; DELETE FROM meta WHERE key = 'layout'");
    const QList<std::pair<QByteArray, QVariantMap>> docs = {
        {"a", {{u"colour"_s, u"red"_s}, {u"size"_s, i64(3)}}},
        {"b", {{u"colour"_s, u"blue"_s}, {u"size"_s, i64(1)}}},
    };
    // OR IGNORE, because the fields table may already hold these names.
    for (const char* field : {"colour", "size"}) exec(QByteArray("INSERT OR IGNORE INTO fields(name) VALUES ('") + field + "')");
    for (const auto& [name, data] : docs) {
        for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
            sqlite3_stmt* s = nullptr;
            // The SELECT resolves the collection, field and document ids by name. If any name
            // matches nothing, no row is inserted, and the changes() check below reports it.
            ASSERT_EQ(sqlite3_prepare_v2(db,
                                         "INSERT INTO idx(coll, field, val, doc) SELECT c.id, f.id, ?1, d.id FROM colls c, fields f, docs d"
                                         " WHERE c.path = 'items' AND f.name = ?2 AND d.coll = c.id AND d.name = ?3",
                                         -1, &s, nullptr),
                      SQLITE_OK);
            // The value is stored as its orderKey blob. SQLITE_TRANSIENT has SQLite copy each
            // bound buffer, so the local byte arrays need not outlive the step.
            const QByteArray key = orderKey(it.value());
            const QByteArray field = it.key().toUtf8();
            sqlite3_bind_blob(s, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, field.constData(), static_cast<int>(field.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
            EXPECT_EQ(sqlite3_changes(db), 1);
            sqlite3_finalize(s);
        }
    }
    sqlite3_close(db);
}

// The hand-written rows match the documents, so queries answer as before the conversion. The
// update must replace a's rows in that layout too.
TEST_F(CollectionIndex, AFileOfTheEarlierLayoutOpensAndAnswersAsBefore) {
    put(u"items/a"_s, {{u"colour"_s, u"red"_s}, {u"size"_s, i64(3)}});
    put(u"items/b"_s, {{u"colour"_s, u"blue"_s}, {u"size"_s, i64(1)}});
    store->close();
    writeEarlierLayoutRows(filePath());
    if (HasFatalFailure()) return;

    store->open(filePath());
    EXPECT_EQ(ids(colour(u"red"_s)), QStringList{u"a"_s});
    EXPECT_EQ(ids(bySize()), (QStringList{u"b"_s, u"a"_s}));
    store->commit(AuthContext::admin(), {Write::update(u"items/a"_s, {{u"colour"_s, u"blue"_s}, {u"size"_s, i64(0)}})});
    // a moved from red to blue, so no red remains. Sizes are a 0 and b 1.
    EXPECT_EQ(ids(colour(u"red"_s)), QStringList{});
    EXPECT_EQ(ids(colour(u"blue"_s)), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(ids(bySize()), (QStringList{u"a"_s, u"b"_s}));
    store->close();
    store->open(filePath());  // opened again: nothing is dropped twice
    EXPECT_EQ(ids(colour(u"blue"_s)), (QStringList{u"a"_s, u"b"_s}));
}

// The first layout kept collection and group rows in one index table, told apart by a grp column. Such
// a file has that table rebuilt at open; a file of today's layout keeps the index rows it holds.
TEST_F(CollectionIndex, OnlyAFileOfTheFirstLayoutHasItsIndexRebuilt) {
    struct Case {
        const char* name;
        bool firstLayout;
    };
    // Each case uses a fresh file and indexes colour by querying it. For the first layout, idx is
    // then replaced by the table with a grp column, plus a row for a document 99 that does not
    // exist.
    for (const Case& c : {Case{"today's layout", false}, Case{"first layout", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = folder.filePath(u"store.sqlite"_s);
        {
            DocumentStore s;
            s.open(file);
            s.commit(AuthContext::admin(), {Write::set(u"items/a"_s, {{u"colour"_s, u"red"_s}}),
                                            Write::set(u"items/b"_s, {{u"colour"_s, u"blue"_s}})});
            EXPECT_EQ(ids(s, colour(u"red"_s)), QStringList{u"a"_s});  // indexes the field
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        // Returns the first column of the first row, or -1 when the statement fails or gives no
        // row.
        auto scalar = [&](const char* sql) {
            sqlite3_stmt* q = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &q, nullptr), SQLITE_OK) << sql;
            const qint64 v = q && sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
            sqlite3_finalize(q);
            return v;
        };
        if (c.firstLayout) {
            // A stray row the rebuild must not keep.
            ASSERT_EQ(sqlite3_exec(db,
                                   "DROP TABLE idx; CREATE TABLE idx(grp INTEGER, coll INTEGER, field INTEGER NOT NULL,"
                                   " val BLOB NOT NULL, doc INTEGER NOT NULL); CREATE INDEX idx_group ON idx(grp, field, val);"
                                   " INSERT INTO idx VALUES (NULL, 1, 1, x'00', 99)",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        // Counted after any rewrite and before reopening, to compare with the count after the
        // store opens the file.
        const qint64 indexedBefore = scalar("SELECT count(*) FROM idx");
        sqlite3_close(db);

        DocumentStore s;
        s.open(file);
        EXPECT_EQ(ids(s, colour(u"blue"_s)), QStringList{u"b"_s});
        EXPECT_EQ(ids(s, colour(u"red"_s)), QStringList{u"a"_s});
        s.close();
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        // After opening, the grp column, the stray row and the old idx_group index must all be
        // gone.
        EXPECT_EQ(scalar("SELECT count(*) FROM pragma_table_info('idx') WHERE name = 'grp'"), 0);
        EXPECT_EQ(scalar("SELECT count(*) FROM idx WHERE doc = 99"), 0);
        EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'idx_group'"), 0);
        // Today's file is not re-indexed at open: the rows of its indexed field are the same ones.
        if (!c.firstLayout) {
            EXPECT_EQ(scalar("SELECT count(*) FROM idx"), indexedBefore);
        }
        sqlite3_close(db);
    }
}

}  // namespace
