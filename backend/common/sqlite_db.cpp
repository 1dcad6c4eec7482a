#include "backend/common/sqlite_db.h"

#include "backend/common/private_file.h"
#include "backend/common/service_error.h"

#include <sqlite3.h>

#include <QFile>

using namespace Qt::StringLiterals;

namespace backend {

SqliteDb::SqliteDb(const QString& path) : _path(path) {
    // Creating the empty file first gives it mode 0600, rather than the mode the umask would leave
    // if SQLite created it.
    if (!QFile::exists(path)) appendPrivate(path, {});  // created owner-only before SQLite opens it
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // A failed open can still return a handle that holds the error text and must be closed; a
        // null handle means allocation failed.
        const QString msg = _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : u"out of memory"_s;
        sqlite3_close(_db);
        _db = nullptr;
        throw ServiceError(u"internal"_s, u"Cannot open the database: "_s + msg);
    }
    restrictToOwner(path);
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(_db, 5000);
    // These stores are small and hold accounts and personal data: deleted bytes are overwritten.
    exec(u"PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA secure_delete=ON;"_s);
}

void SqliteDb::truncateLog() { exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s); }

SqliteDb::~SqliteDb() {
    if (_db) sqlite3_close_v2(_db);
}

void SqliteDb::fail(const QString& what) const {
    // Reads the connection's latest error message, so it must run before any other call on the
    // connection.
    throw ServiceError(u"internal"_s, what + u": "_s + QString::fromUtf8(sqlite3_errmsg(_db)));
}

void SqliteDb::exec(const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "unknown error");
        sqlite3_free(err);
        throw ServiceError(u"internal"_s, u"Database error: "_s + msg);
    }
}

sqlite3_stmt* SqliteDb::prepare(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement of the text is compiled; anything after it is ignored.
    if (sqlite3_prepare_v2(_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) fail(u"prepare"_s);
    // SQLite numbers parameters from 1, so list entry i binds to parameter i + 1.
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(stmt, i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because b goes away at the end of this
            // case.
            rc = sqlite3_bind_blob64(stmt, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // A null value of any other type, such as a null QString, is bound as NULL; every
            // other value becomes text through QVariant::toString.
            if (v.isNull()) {
                rc = sqlite3_bind_null(stmt, i + 1);
                break;
            }
            const QByteArray s = v.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, i + 1, s.constData(), sqlite3_uint64(s.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        }
        }
        if (rc != SQLITE_OK) {
            // The statement is finalized before throwing, so it does not stay open on the
            // connection.
            sqlite3_finalize(stmt);
            fail(u"bind"_s);
        }
    }
    return stmt;
}

std::vector<SqliteDb::Row> SqliteDb::query(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* stmt = prepare(sql, params);
    std::vector<Row> rows;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            sqlite3_finalize(stmt);
            fail(u"step"_s);
        }
        Row row;
        const int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            // The type is read for each value, not for each column, so one column can give
            // different QVariant types from row to row; integers stay qint64 and never turn into
            // double.
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row.append(qint64(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row.append(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT:
                row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                             sqlite3_column_bytes(stmt, c)));
                break;
            case SQLITE_BLOB:
                row.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                      sqlite3_column_bytes(stmt, c)));
                break;
            default:
                row.append(QVariant());
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

std::optional<SqliteDb::Row> SqliteDb::one(const QString& sql, const QVariantList& params) {
    auto rows = query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

int SqliteDb::run(const QString& sql, const QVariantList& params) {
    query(sql, params);
    // sqlite3_changes reports the rows changed by the most recent INSERT, UPDATE or DELETE on this
    // connection.
    return sqlite3_changes(_db);
}

}  // namespace backend
