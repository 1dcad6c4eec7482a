// A thin owner of one SQLite connection with prepared, bound statements: values never become SQL text.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace backend {

class SqliteDb {
public:
    using Row = QVariantList;

    // Opens (creating) the file; throws ServiceError("internal") when it cannot. The file is owner-only.
    explicit SqliteDb(const QString& path);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Runs one or more statements without parameters (schema).
    void exec(const QString& sql);
    // Runs one statement with positional parameters (?1, ?2 … or ?), returning every row.
    std::vector<Row> query(const QString& sql, const QVariantList& params = {});
    // First row, if any.
    std::optional<Row> one(const QString& sql, const QVariantList& params = {});
    // Runs one statement; returns the number of changed rows.
    int run(const QString& sql, const QVariantList& params = {});

    // Runs fn inside BEGIN IMMEDIATE … COMMIT; rolls back when it throws.
    template <typename Fn>
    auto transaction(Fn&& fn) {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                exec(QStringLiteral("COMMIT"));
            } else {
                auto r = fn();
                exec(QStringLiteral("COMMIT"));
                return r;
            }
        } catch (...) {
            exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }

    const QString& path() const { return _path; }
    // Folds the write-ahead log into the file and cuts it to nothing (after deleting personal data:
    // the log would still hold the pages as they were).
    void truncateLog();

private:
    sqlite3_stmt* prepare(const QString& sql, const QVariantList& params);
    [[noreturn]] void fail(const QString& what) const;

    QString _path;
    sqlite3* _db = nullptr;
};

}  // namespace backend
