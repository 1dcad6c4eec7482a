#include "backend/runtime/data_files.h"

#include "backend/auth/auth_service.h"
#include "backend/messaging/messaging_service.h"
#include "backend/presence/realtime_database.h"
#include "backend/storage/blob_store.h"
#include "docstore/document_store.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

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

// One read-only connection that never writes into the file, not even a checkpoint when it closes.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) {
        _rc = sqlite3_open_v2(native(path).constData(), &_db, SQLITE_OPEN_READONLY, nullptr);
        if (_db) sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    ~ReadOnlyFile() { sqlite3_close(_db); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool opened() const { return _rc == SQLITE_OK; }
    sqlite3* db() const { return _db; }
    QString error() const { return QString::fromUtf8(_db ? sqlite3_errmsg(_db) : "out of memory"); }

private:
    sqlite3* _db = nullptr;
    int _rc = SQLITE_ERROR;
};

// Rows of one statement as text; false (with the connection's error) when the statement fails.
bool rows(sqlite3* db, const QByteArray& sql, QList<QStringList>* out, const QByteArray& parameter = {}) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) return false;
    if (!parameter.isNull()) sqlite3_bind_text(stmt, 1, parameter.constData(), int(parameter.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
        if (out) out->append(row);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

QByteArray quoted(const QString& name) { return '"' + name.toUtf8().replace('"', "\"\"") + '"'; }

// Table name -> its columns, as a connection sees them.
using Tables = QMap<QString, QStringList>;

std::optional<Tables> tablesOf(sqlite3* db) {
    QList<QStringList> names;
    if (!rows(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", &names))
        return std::nullopt;
    Tables tables;
    for (const QStringList& row : names) {
        QList<QStringList> columns;
        if (!rows(db, "SELECT name FROM pragma_table_info(?1)", &columns, row.at(0).toUtf8()))
            return std::nullopt;
        QStringList list;
        for (const QStringList& c : columns) list.append(c.at(0));
        tables.insert(row.at(0), list);
    }
    return tables;
}

// What each store's own statements make, worked out once in a database in memory.
Tables expectedTables(const QString& schema) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, schema.toUtf8().constData(), nullptr, nullptr, nullptr);
    Tables tables = tablesOf(db).value_or(Tables());
    sqlite3_close(db);
    return tables;
}

QString schemaOf(const QString& name) {
    if (name == u"accounts.sqlite"_s) return AuthService::schema();
    if (name == u"docstore.sqlite"_s) return QString::fromUtf8(docstore::DocumentStore::schema());
    if (name == u"storage.sqlite"_s) return storage::BlobStore::schema();
    if (name == u"realtime.sqlite"_s) return presence::RealtimeDatabase::schema();
    if (name == u"messaging.sqlite"_s) return messaging::MessagingService::schema();
    return {};
}

// Worked out the first time a file of that store is there to check: a first start, with no file
// yet, works out none.
const Tables& expectedSchema(const QString& name) {
    static QMutex mutex;
    static std::map<QString, Tables> known;
    const QMutexLocker lock(&mutex);
    auto it = known.find(name);
    if (it == known.end()) it = known.emplace(name, expectedTables(schemaOf(name))).first;
    return it->second;
}

// The store's schema, against what its own statements make: every table is one of its own with
// at least the columns it writes (a table it makes at open may be missing), every index belongs to
// one of its tables, and nothing else (views, triggers: a trigger would run at our next write).
std::optional<QString> schemaProblem(sqlite3* db, const Tables& expected) {
    QList<QStringList> entries;
    if (!rows(db, "SELECT type, name, tbl_name FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", &entries))
        return u"is damaged (%1)."_s.arg(QString::fromUtf8(sqlite3_errmsg(db)));
    for (const QStringList& e : entries) {
        const QString& type = e.at(0);
        if (type == u"index"_s && expected.contains(e.at(2))) continue;
        if (type == u"table"_s && expected.contains(e.at(1))) continue;
        return u"holds what Vornix does not keep there (%1 \u201c%2\u201d)."_s.arg(type, e.at(1));
    }
    const std::optional<Tables> found = tablesOf(db);
    if (!found) return u"is damaged (%1)."_s.arg(QString::fromUtf8(sqlite3_errmsg(db)));
    for (auto it = found->constBegin(); it != found->constEnd(); ++it) {
        for (const QString& column : expected.value(it.key()))
            if (!it.value().contains(column))
                return u"holds what Vornix does not keep there (table \u201c%1\u201d lacks the column \u201c%2\u201d)."_s
                    .arg(it.key(), column);
        // A first read of each table: its root page is where the file's damage most often shows.
        if (!rows(db, "SELECT * FROM " + quoted(it.key()) + " LIMIT 1", nullptr))
            return u"is damaged (%1)."_s.arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    return std::nullopt;
}

// The file itself: there, a regular file, writable. Empty or absent: nothing more to look at.
std::optional<DataFileProblem> fileProblem(const QString& path, bool* worthOpening) {
    *worthOpening = false;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return std::nullopt;  // made afresh when first used
    if (info.isDir()) return DataFileProblem{path, u"is a folder where Vornix keeps a database file."_s};
    if (!info.isFile()) return DataFileProblem{path, u"is not a regular file."_s};
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0 || (st.st_mode & S_IWUSR) == 0 ||
        ::access(native(path).constData(), R_OK | W_OK) != 0)
        return DataFileProblem{path, u"is read-only: Vornix cannot save anything in it."_s};
    *worthOpening = info.size() > 0;  // an empty file is an empty database
    return std::nullopt;
}

std::optional<DataFileProblem> checkDatabase(const QString& path, const QString& name) {
    bool worthOpening = false;
    if (auto problem = fileProblem(path, &worthOpening); problem || !worthOpening) return problem;
    const ReadOnlyFile file(path);
    if (!file.opened()) return DataFileProblem{path, u"cannot be opened (%1)."_s.arg(file.error())};
    if (auto problem = schemaProblem(file.db(), expectedSchema(name))) return DataFileProblem{path, *problem};
    return std::nullopt;
}

// A regular file's size (a symbolic link is followed, as SQLite does); 0 for anything else.
qint64 regularFileSize(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return qint64(st.st_size);
}

// Reads the file from start to end into the page cache, telling `read` the bytes as they come. A file
// that cannot be read is left to the check, which says what is wrong with it.
void readThrough(const QString& path, const std::function<void(qint64)>& read) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // the kernel reads far ahead
    constexpr qint64 kChunk = 1 << 20;
    static thread_local QByteArray buffer(kChunk, Qt::Uninitialized);
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(kChunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        read(qint64(n));
    }
    ::close(fd);
}

std::optional<DataFileProblem> readEveryPage(const QString& path) {
    bool worthOpening = false;
    if (auto problem = fileProblem(path, &worthOpening); problem || !worthOpening) return problem;
    const ReadOnlyFile file(path);
    if (!file.opened()) return DataFileProblem{path, u"cannot be opened (%1)."_s.arg(file.error())};
    QList<QStringList> result;
    if (!rows(file.db(), "PRAGMA quick_check(1)", &result)) return DataFileProblem{path, u"is damaged (%1)."_s.arg(file.error())};
    if (result.isEmpty() || result.first().value(0) != u"ok"_s)
        return DataFileProblem{path, u"is damaged (%1)."_s.arg(result.value(0).value(0))};
    return std::nullopt;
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
        if (auto problem = checkDatabase(paths.data(name), name)) return problem;
    // The mark of a run in progress is a plain file of ours or nothing: anything else in its place
    // would make every start look like one after a crash, and is never written through.
    const QString mark = RunningMark::path(paths);
    struct stat st {};
    if (::lstat(native(mark).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return DataFileProblem{mark, u"is a folder where Vornix keeps its running mark."_s};
        if (S_ISLNK(st.st_mode)) return DataFileProblem{mark, u"is a link where Vornix keeps its running mark."_s};
        return DataFileProblem{mark, u"is not a regular file."_s};
    }
    return std::nullopt;
}

std::optional<DataFileProblem> DataFiles::fullCheck(const DataPaths& paths, const Progress& progress) {
    // Each database with its log, which SQLite reads at open.
    QStringList files;
    qint64 total = 0;
    for (const QString& name : databaseNames()) {
        const QString path = paths.data(name);
        for (const QString& file : {path, QString(path + u"-wal"_s)}) {
            const qint64 size = regularFileSize(file);
            if (size == 0) continue;
            files.append(file);
            total += size;
        }
    }
    const auto tell = [&progress](double done) {
        if (progress) progress(std::clamp(done, 0.0, 1.0));
    };
    tell(0.0);
    qint64 read = 0;
    for (const QString& file : files)
        readThrough(file, [&](qint64 n) {
            read += n;
            tell(kReadShare * double(read) / double(std::max<qint64>(1, total)));
        });
    tell(kReadShare);
    qint64 checked = 0;
    for (const QString& name : databaseNames()) {
        const QString path = paths.data(name);
        if (auto problem = readEveryPage(path)) return problem;
        checked += regularFileSize(path) + regularFileSize(path + u"-wal"_s);
        tell(kReadShare + (1.0 - kReadShare) * double(checked) / double(std::max<qint64>(1, total)));
    }
    tell(1.0);
    return std::nullopt;
}

std::optional<DataFileProblem> DataFiles::prepare(const DataPaths& paths) {
    // Checked first: when something is wrong, nothing at all is changed, not even a right.
    if (auto problem = check(paths)) return problem;
    restrictAllToOwner(paths);
    return std::nullopt;
}

void DataFiles::restrictAllToOwner(const DataPaths& paths) {
    QStringList folders{paths.dataDir, paths.configDir};
    if (!paths.cacheDir.isEmpty()) {
        QDir().mkpath(paths.cacheDir);
        folders << paths.cacheDir;
    }
    restrictToOwner(folders);
}

QString RunningMark::path(const DataPaths& paths) { return paths.data(u"running"_s); }

bool RunningMark::leftByUncleanRun(const DataPaths& paths) { return QFileInfo::exists(path(paths)); }

RunningMark::RunningMark(const DataPaths& paths) : _path(path(paths)) {
    // Made afresh, never through whatever is in its place: a mark an older run left goes first, and
    // anything put there meanwhile (a link, to be followed to its target) makes the open fail.
    const QByteArray name = native(_path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qWarning("The running mark %s cannot be made: %s", name.constData(), std::strerror(errno));
        _path.clear();  // what is there is not ours to remove
        return;
    }
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    if (::write(fd, pid.constData(), size_t(pid.size())) != pid.size())
        qWarning("The running mark %s cannot be written: %s", name.constData(), std::strerror(errno));
    ::close(fd);
}

RunningMark::~RunningMark() {
    if (!_path.isEmpty()) QFile::remove(_path);
}

}  // namespace backend
