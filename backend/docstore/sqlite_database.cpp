/*
 * Wraps one SQLite connection. open creates the file owner-only and connects, prepare hands out
 * cached statements that callers bind, step and read through SqliteStatement, and fail turns every
 * SQLite failure into an Error. Checkpoints run inline or on a Checkpointer, which owns a second
 * connection to the same file and a worker thread woken by request(). Statements from prepare are
 * valid only until close().
 */
#include "docstore/sqlite_database.h"

#include "docstore/error.h"

#include <sqlite3.h>

#include <QFile>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace docstore {

namespace {
// Busy or locked becomes unavailable, corrupt or not-a-database becomes data loss, and anything
// else becomes internal; a null handle is reported as a generic error.
[[noreturn]] void fail(sqlite3* db, const QString& what) {
    const int code = db ? sqlite3_errcode(db) : SQLITE_ERROR;
    const QString message = what + u": "_s + QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database");
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw Error(ErrorCode::Unavailable, message);
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) throw Error(ErrorCode::DataLoss, message);
    throw Error(ErrorCode::Internal, message);
}
}  // namespace

SqliteStatement& SqliteStatement::bind(int index, qint64 value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QByteArray& blob) {
    // A null QByteArray would pass a null pointer, which SQLite binds as SQL NULL; the empty
    // string makes it a zero-length blob instead. SQLITE_TRANSIENT has SQLite copy the bytes, so
    // the caller's buffer need not outlive the call.
    sqlite3_bind_blob(m_stmt, index, blob.isNull() ? "" : blob.constData(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bindText(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3* db = sqlite3_db_handle(m_stmt);
    // Resetting before the throw leaves the cached statement ready to run again on its next use.
    sqlite3_reset(m_stmt);
    fail(db, u"Statement failed"_s);
}

qint64 SqliteStatement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

QByteArray SqliteStatement::blob(int column) const {
    const void* data = sqlite3_column_blob(m_stmt, column);
    const int n = sqlite3_column_bytes(m_stmt, column);
    return QByteArray(static_cast<const char*>(data), n);
}

QByteArrayView SqliteStatement::blobView(int column) const {
    const void* data = sqlite3_column_blob(m_stmt, column);
    const int n = sqlite3_column_bytes(m_stmt, column);
    // The view points into SQLite's memory and holds only until the statement is stepped or reset;
    // blob() copies instead.
    return QByteArrayView(static_cast<const char*>(data), n);
}

QString SqliteStatement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The byte count is read after sqlite3_column_text, so it measures the UTF-8 form just
    // produced.
    const int n = sqlite3_column_bytes(m_stmt, column);
    return QString::fromUtf8(data, n);
}

void SqliteStatement::reset() {
    sqlite3_reset(m_stmt);
    // Clearing the bindings too means a reused statement starts with every parameter NULL rather
    // than its last values.
    sqlite3_clear_bindings(m_stmt);
}

// Runs passive checkpoints on its own connection and thread when asked.
class SqliteDatabase::Checkpointer {
public:
    explicit Checkpointer(const QString& path) {
        // There is no SQLITE_OPEN_CREATE, so the file must already exist. On failure SQLite may
        // still return a handle, which is closed here; with m_db null no thread starts and
        // isRunning() reports false.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        m_thread = std::thread([this] { run(); });
    }
    ~Checkpointer() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        // The flag is set under the lock so the worker cannot miss it between its check and its
        // wait. Joining before sqlite3_close keeps the connection open until the last checkpoint
        // ends.
        if (m_thread.joinable()) m_thread.join();
        sqlite3_close(m_db);
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    bool isRunning() const { return m_db != nullptr; }
    void request() {
        {
            const std::lock_guard lock(m_mutex);
            m_requested = true;
        }
        m_wake.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_requested || m_stopping; });
            if (m_stopping) return;
            // The request is cleared before the lock is dropped, so a request that arrives during
            // a checkpoint causes one more run, and several requests in a row merge into one. No
            // lock is held during the checkpoint, so request() does not block.
            m_requested = false;
            lock.unlock();
            sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }

    sqlite3* m_db = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stopping = false;
};

SqliteDatabase::SqliteDatabase() = default;
SqliteDatabase::~SqliteDatabase() { close(); }

void SqliteDatabase::open(const QString& path) {
    close();
    // Created owner-only before SQLite opens it; SQLite gives its -wal and -shm files the same rights.
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT without O_TRUNC leaves an existing store untouched; the descriptor serves only to
    // create the file.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(native.constData(), st.st_mode & 0700);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = u"Cannot open the store at "_s + path;
        sqlite3* db = m_db;
        m_db = nullptr;
        const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        throw Error(ErrorCode::Unavailable, message + u": "_s + detail);
    }
    // Waits up to five seconds on a locked database before a statement gives up with busy.
    sqlite3_busy_timeout(m_db, 5000);
    m_path = path;
}

void SqliteDatabase::close() {
    // sqlite3_close fails and keeps the connection open while prepared statements remain, so the
    // checkpointer is stopped and every statement is finalized first.
    m_checkpointer.reset();
    for (SqliteStatement* s : std::as_const(m_statements)) delete s;
    for (sqlite3_stmt* s : std::as_const(m_raw)) sqlite3_finalize(s);
    m_statements.clear();
    m_raw.clear();
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
}

void SqliteDatabase::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "unknown");
        sqlite3_free(error);
        fail(m_db, u"SQL failed ("_s + message + u")"_s);
    }
}

void SqliteDatabase::run(const char* sql) {
    SqliteStatement& s = prepare(sql);
    s.step();
    s.reset();
}

SqliteStatement& SqliteDatabase::prepare(const char* sql) {
    auto it = m_statements.constFind(sql);
    // A cached statement is reset and its bindings cleared before it is handed out, so callers
    // always bind afresh.
    if (it != m_statements.constEnd()) {
        (*it)->reset();
        return **it;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail(m_db, u"Cannot prepare a statement"_s);
    auto* s = new SqliteStatement(stmt);
    m_raw.insert(sql, stmt);
    m_statements.insert(sql, s);
    return *s;
}

qint64 SqliteDatabase::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

void SqliteDatabase::releaseCachedPages() {
    if (m_db) sqlite3_db_release_memory(m_db);
}

qint64 SqliteDatabase::cachedPageBytes() const {
    int current = 0, highest = 0;
    if (!m_db || sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) != SQLITE_OK) return 0;
    return current;
}

bool SqliteDatabase::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

// SQLite calls this after each commit to a WAL database with the number of pages now in the log;
// returning SQLITE_OK reports no error.
int SqliteDatabase::walHook(void* self, sqlite3*, const char*, int frames) {
    auto* db = static_cast<SqliteDatabase*>(self);
    if (db->m_walHook) db->m_walHook(frames);
    return SQLITE_OK;
}

void SqliteDatabase::setWalHook(std::function<void(int)> hook) {
    m_walHook = std::move(hook);
    sqlite3_wal_hook(m_db, &SqliteDatabase::walHook, this);
}

void SqliteDatabase::checkpoint() {
    if (m_db) sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void SqliteDatabase::checkpointInBackground() {
    if (!m_db) return;
    // Created on first use. If its connection failed it is kept anyway, so this call and every
    // later one checkpoint inline on the main connection.
    if (!m_checkpointer) m_checkpointer = std::make_unique<Checkpointer>(m_path);
    if (m_checkpointer->isRunning()) m_checkpointer->request();
    else checkpoint();  // no second connection: here and now
}

}  // namespace docstore
