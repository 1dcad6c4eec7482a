/*
 * Keeps the bench's threads and messages in three plain SQLite tables and answers two reads with
 * hand-written statements. open sets up the connection and the schema and must come first.
 * insertThreads and insertMessages each run a whole batch in one IMMEDIATE transaction, binding
 * the fields named by the two column arrays in array order. recentThreads and messagePage return
 * Rows whose values follow that same order. Statements are cached by slot in m_statements,
 * prepared on first use and reset on each fetch, and the destructor finalises them with the
 * connection.
 */
#include "plain_thread_tables.h"

#include <sqlite3.h>

#include <QJsonDocument>
#include <iterator>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace docstore::floor {

namespace {

// Folds a Timestamp into one int64 of nanoseconds, so integer order is time order: seconds 2,
// nanoseconds 5 gives 2000000005.
qint64 nanos(const QVariant& v) {
    const Timestamp t = v.value<Timestamp>();
    return t.seconds * 1'000'000'000LL + t.nanoseconds;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 dies when this
// returns.
void bindText(sqlite3_stmt* s, int i, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// Chooses the stored form: invalid or null becomes NULL, a Timestamp its nanoseconds, a bool 0 or
// 1, a list or map compact JSON text, and anything else its string form.
void bindValue(sqlite3_stmt* s, int i, const QVariant& v) {
    if (!v.isValid() || v.isNull()) sqlite3_bind_null(s, i);
    else if (v.metaType() == QMetaType::fromType<Timestamp>()) sqlite3_bind_int64(s, i, nanos(v));
    else if (v.metaType().id() == QMetaType::Bool) sqlite3_bind_int(s, i, v.toBool() ? 1 : 0);
    else if (v.metaType().id() == QMetaType::QVariantList || v.metaType().id() == QMetaType::QVariantMap)
        bindText(s, i, QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact)));
    else bindText(s, i, v.toString());
}

// Passing the byte count keeps the whole value, embedded nulls included.
QString text(sqlite3_stmt* s, int i) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
}

// Reads values back as a hand-written reader would: NULL, int64 (timestamps as nanoseconds, bools
// as 0/1), and text for every other storage type, JSON included.
QVariant column(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return QVariant::fromValue(sqlite3_column_int64(s, i));
    default: return text(s, i);
    }
}

// Returns true for a row and false when done, and throws the connection's message on any other
// result; write-only callers ignore the bool.
bool step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(s)));
}

// Order is binding order: entry k goes to placeholder ?(k+3) in the threads INSERT and comes back
// as SELECT column k+2, so all three must change together.
constexpr const char* kThreadColumns[] = {"userId",   "title",    "titleLowercase", "firstPrompt", "files",
                                          "isPinned", "isGroup",  "isIncognito",    "isPublic",    "permission",
                                          "memberDetails", "createdAt", "updatedAt"};
// Entry k binds ?(k+4) in the messages INSERT and reads back as SELECT column k+1.
constexpr const char* kMessageColumns[] = {"authorId", "role", "sender", "text", "status", "likedBy", "createdAt"};

}  // namespace

// Same order as Row::values of recentThreads.
QStringList PlainThreadTables::threadColumns() {
    QStringList names;
    for (const char* name : kThreadColumns) names.append(QString::fromLatin1(name));
    return names;
}

QStringList PlainThreadTables::messageColumns() {
    QStringList names;
    for (const char* name : kMessageColumns) names.append(QString::fromLatin1(name));
    return names;
}

// Statements are finalised before closing, because sqlite3_close refuses a connection that still
// has unfinalised statements; empty slots stay null.
PlainThreadTables::~PlainThreadTables() {
    for (sqlite3_stmt* s : m_statements) sqlite3_finalize(s);
    if (m_db) sqlite3_close(m_db);
}

// Runs one or more semicolon-separated statements, freeing SQLite's message before throwing it.
void PlainThreadTables::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// Prepares a slot once and ignores sql on later calls, so each slot number must always come with
// the same text (slots 0 to 5 are used). Reset and clear_bindings make placeholders left unbound
// read as NULL instead of keeping the last call's values.
sqlite3_stmt* PlainThreadTables::statement(int slot, const char* sql) {
    sqlite3_stmt*& s = m_statements[slot];
    if (!s && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
}

// The tables are created without IF NOT EXISTS, so the file must not already hold them or open
// throws.
void PlainThreadTables::open(const QString& filePath) {
    if (sqlite3_open_v2(filePath.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the floor's tables");
    // The store's connection settings.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-32000");
    // Each index leads with the columns a question filters on by equality, then its ORDER BY
    // columns, so the reads can walk the index in order. members copies a thread's sort columns
    // for each member uid and keeps one row per (uid, tid).
    exec(R"sql(
        CREATE TABLE threads(tid INTEGER PRIMARY KEY, owner TEXT NOT NULL, id TEXT NOT NULL, userId TEXT, title TEXT,
                             titleLowercase TEXT, firstPrompt TEXT, files TEXT, isPinned INTEGER, isGroup INTEGER,
                             isIncognito INTEGER, isPublic INTEGER, permission TEXT, memberDetails TEXT,
                             createdAt INTEGER, updatedAt INTEGER, UNIQUE(owner, id));
        CREATE INDEX threads_recent ON threads(userId, isIncognito, isPinned, createdAt, owner, id);
        CREATE TABLE members(uid TEXT NOT NULL, tid INTEGER NOT NULL, isIncognito INTEGER, isPinned INTEGER,
                             createdAt INTEGER, owner TEXT NOT NULL, id TEXT NOT NULL, PRIMARY KEY(uid, tid)) WITHOUT ROWID;
        CREATE INDEX members_recent ON members(uid, isIncognito, isPinned, createdAt, owner, id, tid);
        CREATE TABLE messages(mid INTEGER PRIMARY KEY, tid INTEGER NOT NULL, id TEXT NOT NULL, authorId TEXT, role TEXT,
                              sender TEXT, text TEXT, status TEXT, likedBy TEXT, createdAt INTEGER, UNIQUE(tid, id));
        CREATE INDEX messages_time ON messages(tid, createdAt, id);
    )sql");
}

void PlainThreadTables::insertThreads(const QList<Thread>& threads) {
    exec("BEGIN IMMEDIATE");
    for (const Thread& t : threads) {
        sqlite3_stmt* s = statement(0,
            "INSERT INTO threads(owner, id, userId, title, titleLowercase, firstPrompt, files, isPinned, isGroup, isIncognito,"
            " isPublic, permission, memberDetails, createdAt, updatedAt)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
        bindText(s, 1, t.owner);
        bindText(s, 2, t.id);
        int i = 3;
        // Placeholders ?3 to ?15 follow kThreadColumns; a field missing from data is bound as
        // NULL.
        for (const char* name : kThreadColumns) bindValue(s, i++, t.data.value(QString::fromLatin1(name)));
        step(s);
        // The new row's tid. A second insert of the same (owner, id) makes step throw on the
        // UNIQUE constraint.
        const qint64 tid = sqlite3_last_insert_rowid(m_db);
        // Each member's row carries the thread's sort and filter columns, so that a user's threads
        // come off one index in the side bar's order.
        for (const QVariant& m : t.data.value(u"members"_s).toList()) {
            // OR IGNORE keeps one row when a uid appears twice in a thread's members.
            sqlite3_stmt* ms = statement(1,
                "INSERT OR IGNORE INTO members(uid, tid, isIncognito, isPinned, createdAt, owner, id)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
            bindText(ms, 1, m.toString());
            sqlite3_bind_int64(ms, 2, tid);
            bindValue(ms, 3, t.data.value(u"isIncognito"_s));
            bindValue(ms, 4, t.data.value(u"isPinned"_s));
            bindValue(ms, 5, t.data.value(u"createdAt"_s));
            bindText(ms, 6, t.owner);
            bindText(ms, 7, t.id);
            step(ms);
        }
    }
    exec("COMMIT");
}

void PlainThreadTables::insertMessages(const QList<Message>& messages) {
    exec("BEGIN IMMEDIATE");
    for (const Message& m : messages) {
        // A message is filed under its thread's integer key (a thread not stored yet gets its row).
        sqlite3_stmt* t = statement(5, "INSERT OR IGNORE INTO threads(owner, id) VALUES (?1, ?2)");
        bindText(t, 1, m.owner);
        bindText(t, 2, m.thread);
        step(t);
        sqlite3_stmt* s = statement(2,
            "INSERT INTO messages(tid, id, authorId, role, sender, text, status, likedBy, createdAt)"
            " VALUES ((SELECT tid FROM threads WHERE owner = ?1 AND id = ?2), ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        bindText(s, 1, m.owner);
        bindText(s, 2, m.thread);
        bindText(s, 3, m.id);
        int i = 4;
        // Fills ?4 to ?10 from kMessageColumns.
        for (const char* name : kMessageColumns) bindValue(s, i++, m.data.value(QString::fromLatin1(name)));
        step(s);
    }
    exec("COMMIT");
}

// Each side is capped at limit before the outer sort, so limit 20 considers at most 40 tids. A
// thread the user both owns and is a member of appears twice in UNION ALL, but tid IN counts it
// once. Rows with a NULL isPinned, createdAt or isIncognito are never returned.
QList<Row> PlainThreadTables::recentThreads(const QString& uid, int limit) {
    sqlite3_stmt* s = statement(3,
        "SELECT owner, id, userId, title, titleLowercase, firstPrompt, files, isPinned, isGroup, isIncognito, isPublic,"
        " permission, memberDetails, createdAt, updatedAt FROM threads WHERE tid IN ("
        // The first `limit` of the owned and of the shared threads, each straight off its index in
        // the page's order; the page is the first `limit` of those.
        "  SELECT tid FROM (SELECT tid FROM threads WHERE userId = ?1 AND isIncognito = 0 AND isPinned IS NOT NULL"
        "                   AND createdAt IS NOT NULL ORDER BY isPinned DESC, createdAt DESC, owner DESC, id DESC LIMIT ?2)"
        "  UNION ALL"
        "  SELECT tid FROM (SELECT tid FROM members WHERE uid = ?1 AND isIncognito = 0 AND isPinned IS NOT NULL"
        "                   AND createdAt IS NOT NULL ORDER BY isPinned DESC, createdAt DESC, owner DESC, id DESC LIMIT ?2))"
        " ORDER BY isPinned DESC, createdAt DESC, owner DESC, id DESC LIMIT ?2");
    bindText(s, 1, uid);
    sqlite3_bind_int(s, 2, limit);
    QList<Row> rows;
    while (step(s)) {
        Row r;
        // Columns 0 and 1 rebuild the document path; columns 2 to 14 become values.
        r.path = u"users/"_s + text(s, 0) + u"/threads/"_s + text(s, 1);
        r.values.reserve(std::size(kThreadColumns));
        for (int i = 2; i < 2 + static_cast<int>(std::size(kThreadColumns)); ++i) r.values.append(column(s, i));
        rows.append(std::move(r));
    }
    sqlite3_reset(s);
    return rows;
}

// An unknown (owner, thread) makes the subselect NULL, which matches no tid, so the page is empty.
QList<Row> PlainThreadTables::messagePage(const QString& owner, const QString& thread, int limit) {
    sqlite3_stmt* s = statement(4,
        "SELECT id, authorId, role, sender, text, status, likedBy, createdAt FROM messages"
        " WHERE tid = (SELECT tid FROM threads WHERE owner = ?1 AND id = ?2) AND createdAt IS NOT NULL"
        " ORDER BY createdAt DESC, id DESC LIMIT ?3");
    bindText(s, 1, owner);
    bindText(s, 2, thread);
    sqlite3_bind_int(s, 3, limit);
    QList<Row> rows;
    // Built once per call; each row appends its message id from column 0.
    const QString prefix = u"users/"_s + owner + u"/threads/"_s + thread + u"/chats/"_s;
    while (step(s)) {
        Row r;
        r.path = prefix + text(s, 0);
        r.values.reserve(std::size(kMessageColumns));
        for (int i = 1; i < 1 + static_cast<int>(std::size(kMessageColumns)); ++i) r.values.append(column(s, i));
        rows.append(std::move(r));
    }
    sqlite3_reset(s);
    return rows;
}

}  // namespace docstore::floor
