#include "backend/runtime/data_files.h"

#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

void narrow(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    if ((st.st_mode & 077) != 0) ::chmod(native(path).constData(), st.st_mode & 07700);
}

std::optional<DataFileProblem> checkFolder(const QString& dir) {
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) return DataFileProblem{dir, u"is a file where Vornix keeps a folder."_s};
    if (!info.exists()) {
        if (!QDir().mkpath(dir)) return DataFileProblem{dir, u"cannot be created."_s};
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    struct stat st {};
    if (::stat(native(dir).constData(), &st) != 0) return DataFileProblem{dir, u"cannot be read."_s};
    // The owner's write right is looked at too: an administrator's process may write anyway, but a
    // folder made read-only on purpose is not written into.
    if ((st.st_mode & S_IWUSR) == 0 || ::access(native(dir).constData(), R_OK | W_OK | X_OK) != 0)
        return DataFileProblem{dir, u"is read-only: Vornix cannot save anything there."_s};
    return std::nullopt;
}

std::optional<DataFileProblem> checkDatabase(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return std::nullopt;  // made afresh when first used
    if (info.isDir()) return DataFileProblem{path, u"is a folder where Vornix keeps a database file."_s};
    if (!info.isFile()) return DataFileProblem{path, u"is not a regular file."_s};
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0 || (st.st_mode & S_IWUSR) == 0 ||
        ::access(native(path).constData(), R_OK | W_OK) != 0)
        return DataFileProblem{path, u"is read-only: Vornix cannot save anything in it."_s};
    if (info.size() == 0) return std::nullopt;  // an empty file is an empty database
    // Opened read-only and closed without a checkpoint: the check never writes into the file.
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(native(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (db) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::optional<DataFileProblem> problem;
    if (rc != SQLITE_OK) {
        problem = DataFileProblem{path, u"cannot be opened (%1)."_s.arg(QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"))};
    } else {
        sqlite3_stmt* stmt = nullptr;
        QString result;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        else
            result = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        if (result != u"ok"_s) problem = DataFileProblem{path, u"is damaged (%1)."_s.arg(result)};
    }
    sqlite3_close(db);
    return problem;
}

}  // namespace

QStringList DataFiles::databaseNames() {
    return {u"accounts.sqlite"_s, u"docstore.sqlite"_s, u"storage.sqlite"_s, u"realtime.sqlite"_s, u"messaging.sqlite"_s};
}

void DataFiles::restrictToOwner(const QStringList& folders) {
    for (const QString& folder : folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) continue;
        narrow(folder);
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) narrow(it.next());
    }
}

std::optional<DataFileProblem> DataFiles::check(const DataPaths& paths) {
    for (const QString& dir : {paths.dataDir, paths.configDir})
        if (auto problem = checkFolder(dir)) return problem;
    for (const QString& name : databaseNames())
        if (auto problem = checkDatabase(paths.data(name))) return problem;
    return std::nullopt;
}

std::optional<DataFileProblem> DataFiles::prepare(const DataPaths& paths) {
    // Checked first: when something is wrong, nothing at all is changed, not even a right.
    if (auto problem = check(paths)) return problem;
    QStringList folders{paths.dataDir, paths.configDir};
    if (!paths.cacheDir.isEmpty()) {
        QDir().mkpath(paths.cacheDir);
        folders << paths.cacheDir;
    }
    restrictToOwner(folders);
    return std::nullopt;
}

}  // namespace backend
