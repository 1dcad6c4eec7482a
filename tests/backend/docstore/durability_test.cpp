// A committed write survives the process being killed right after the commit.
#include "store_fixture.h"

#include <QProcess>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

class Durability : public StoreTest {};

TEST_F(Durability, ReopenAfterKillKeepsCommittedWrites) {
    put(u"users/u1/notes/before"_s, {{u"value"_s, u"kept"_s}});
    store->close();  // the killed process is the only writer from here on

    for (const QString& id : {u"n1"_s, u"n2"_s}) {
        QProcess child;
        child.start(QString::fromUtf8(DOCSTORE_KILL_HELPER), {filePath(), u"users/u1/notes/"_s + id, u"value of "_s + id});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the helper was meant to die by SIGKILL";
    }

    store->open(filePath());
    EXPECT_EQ(read(u"users/u1/notes/before"_s).value(u"value"_s), u"kept"_s);
    EXPECT_EQ(read(u"users/u1/notes/n1"_s).value(u"value"_s), u"value of n1"_s);
    EXPECT_EQ(read(u"users/u1/notes/n2"_s).value(u"value"_s), u"value of n2"_s);
    // The index survived too: the documents are found by a query.
    EXPECT_EQ(store->runQuery(AuthContext::admin(),
                              Query::collection(u"users/u1/notes"_s).where(u"value"_s, FilterOp::GreaterOrEqual, u"value of"_s))
                  .size(),
              2);
}

TEST_F(Durability, WritesThatOutgrowTheLogWhileCheckpointsRunBesideThemAreAllKept) {
    // Some thousands of log pages: background checkpoints start while the writes go on, and the
    // store is closed and opened again with one possibly still running.
    const QString text = QString(1500, u'x');
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 500; ++i)
            put(u"users/u1/notes/r%1n%2"_s.arg(round).arg(i, 3, 10, QLatin1Char('0')), {{u"i"_s, i64(i)}, {u"text"_s, text}});
        store->close();
        store->open(filePath());
    }
    const auto notes = store->runQuery(AuthContext::admin(), Query::collection(u"users/u1/notes"_s).where(u"i"_s, FilterOp::GreaterOrEqual, i64(0)));
    ASSERT_EQ(notes.size(), 1000);
    EXPECT_EQ(notes.first().path, u"users/u1/notes/r0n000"_s);
    EXPECT_EQ(read(u"users/u1/notes/r1n499"_s).value(u"text"_s), text);
}

TEST_F(Durability, ANewGroupIndexCoversDocumentsWrittenBeforeIt) {
    store->close();
    store->open(filePath(), {{u"threads"_s, {u"userId"_s}}});
    put(u"users/u1/threads/a"_s, {{u"userId"_s, u"u1"_s}, {u"id"_s, u"a"_s}});
    put(u"users/u2/threads/b"_s, {{u"userId"_s, u"u2"_s}, {u"id"_s, u"b"_s}});
    const Query byId = Query::group(u"threads"_s).where(u"id"_s, FilterOp::Equal, u"b"_s);
    EXPECT_THROW(store->runQuery(AuthContext::admin(), byId), Error) << "not indexed across the group yet";

    store->close();
    store->open(filePath(), {{u"threads"_s, {u"userId"_s, u"id"_s}}});
    const auto found = store->runQuery(AuthContext::admin(), byId);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].path, u"users/u2/threads/b"_s);
    put(u"users/u3/threads/c"_s, {{u"userId"_s, u"u3"_s}, {u"id"_s, u"b"_s}});
    EXPECT_EQ(store->runQuery(AuthContext::admin(), byId).size(), 2) << "new writes enter the new index";
}

TEST_F(Durability, FirstOpenSeedsCataloguesOnce) {
    const auto languages = store->runQuery(AuthContext::none(), Query::collection(u"languages"_s));
    EXPECT_GE(languages.size(), 31);
    const auto styles = store->runQuery(AuthContext::none(), Query::collection(u"image styles"_s));
    ASSERT_FALSE(styles.isEmpty());
    for (const auto& s : styles)
        for (const char* key : {"name", "key", "image"})
            EXPECT_EQ(valueType(s.data.value(QString::fromLatin1(key))), ValueType::String) << s.path.toStdString() << " " << key;
    // An admin edit of the catalogue is not undone by the next start.
    store->commit(AuthContext::admin(), {Write::remove(u"languages/en"_s)});
    store->close();
    store->open(filePath());
    EXPECT_FALSE(exists(u"languages/en"_s));
    // No cultural-focus topics are stored: the client has its own built-in ones.
    EXPECT_TRUE(store->runQuery(AuthContext::none(), Query::collection(u"cultural focus"_s)).isEmpty());
}

}  // namespace
