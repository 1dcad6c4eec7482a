#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace docstore {

// A prepared statement owned by its database's cache. Reset on every use.
class SqliteStatement {
public:
    explicit SqliteStatement(sqlite3_stmt* stmt) : m_stmt(stmt) {}

    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, const QByteArray& blob);
    SqliteStatement& bindText(int index, const QString& text);
    bool step();  // true: a row is ready; false: done. Throws on error.
    void run() { step(); }
    qint64 int64(int column) const;
    QByteArray blob(int column) const;
    // The column's bytes without a copy: valid until the next step or reset.
    QByteArrayView blobView(int column) const;
    QString text(int column) const;
    void reset();

private:
    sqlite3_stmt* m_stmt;
};

// Thin owner of one SQLite connection with a statement cache. All failures throw docstore::Error.
class SqliteDatabase {
public:
    SqliteDatabase();
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void open(const QString& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    void exec(const char* sql);
    // One statement without results (BEGIN, COMMIT, ...), prepared once and reused.
    void run(const char* sql);
    // A cached statement, reset and with its bindings cleared.
    SqliteStatement& prepare(const char* sql);
    qint64 lastInsertId() const;
    // Frees the pages the connection's cache holds and no statement is using (they are read again from
    // the file, most often still in the system's cache, when next needed); the cache's size is unchanged.
    void releaseCachedPages();
    // Bytes the connection's page cache holds now.
    qint64 cachedPageBytes() const;
    bool inTransaction() const;
    // Called after every commit with the number of frames now in the write-ahead log. Replaces
    // SQLite's own automatic checkpoints.
    void setWalHook(std::function<void(int frames)> hook);
    void checkpoint();  // passive: copies what it can without waiting for readers
    // The same, on a thread of its own with a second connection to the file, so that the caller
    // does not wait for the disk flush a checkpoint ends with. Returns at once; requests made while
    // one runs are served by one more run.
    void checkpointInBackground();

private:
    class Checkpointer;
    std::unique_ptr<Checkpointer> m_checkpointer;
    QString m_path;
    static int walHook(void* self, sqlite3*, const char*, int frames);
    std::function<void(int)> m_walHook;
    sqlite3* m_db = nullptr;
    QHash<const char*, SqliteStatement*> m_statements;
    QHash<const char*, sqlite3_stmt*> m_raw;
};

}  // namespace docstore
