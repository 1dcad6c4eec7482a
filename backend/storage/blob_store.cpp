/*
 * Stores bucket objects as files with random names in the `blobs` folder, with one SQLite row per
 * object path. A write goes to a `tmp-` file first; `commit` renames it to a fresh blob name, then
 * replaces the row, then deletes the old blob, so a crash at any step leaves at most an
 * unreferenced file. The constructor removes leftover temporary files and runs `sweepUnreferenced`
 * to remove those. `ObjectReader` shares `findObject` but opens its own connection to the same
 * file. A `server_state` table keeps the signing key and the download server's port.
 */
#include "backend/storage/blob_store.h"

#include "backend/common/clock.h"
#include "backend/common/random_id.h"
#include "backend/common/service_error.h"
#include "backend/common/sqlite_db.h"
#include "backend/storage/object_path.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace backend::storage {

QVariantMap ObjectInfo::toMap() const {
    return {{u"bucket"_s, bucket},
            {u"fullPath"_s, path},
            {u"name"_s, name()},
            {u"size"_s, size},
            {u"contentType"_s, contentType},
            {u"timeCreated"_s, createdAt},
            {u"updated"_s, updatedAt},
            {u"customMetadata"_s, customMetadata}};
}

QString BlobStore::schema() {
    return uR"(
        CREATE TABLE IF NOT EXISTS objects(
            path TEXT PRIMARY KEY,
            blob TEXT NOT NULL,
            size INTEGER NOT NULL,
            content_type TEXT NOT NULL,
            owner TEXT,
            token TEXT NOT NULL,
            created_at INTEGER NOT NULL,
            updated_at INTEGER NOT NULL,
            custom_metadata TEXT);
        CREATE TABLE IF NOT EXISTS server_state(key TEXT PRIMARY KEY, value TEXT);
    )"_s;
}

BlobStore::BlobStore(const QString& dataDir, QString bucket, const Clock& clock, QObject* parent)
    : QObject(parent), _dataDir(dataDir), _blobDir(dataDir + u"/blobs"_s), _bucket(std::move(bucket)), _clock(clock) {
    // The folder is made owner-only so other local users cannot list or read the blobs.
    QDir().mkpath(_blobDir);
    QFile::setPermissions(_blobDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    _db = std::make_unique<SqliteDb>(dataDir + u"/storage.sqlite"_s);
    // `IF NOT EXISTS` makes this a no-op on an existing file, so it runs at every open.
    _db->exec(schema());
    // Uploads cut off by a crash leave temporary files behind; nothing refers to them.
    // (Matched by hand, as the name filter "tmp-*" did, without having a pattern compiled at start.)
    for (const QString& name : QDir(_blobDir).entryList(QDir::Files))
        if (name.startsWith(u"tmp-"_s, Qt::CaseInsensitive)) QFile::remove(_blobDir + u'/' + name);
    // Runs after the `tmp-` files are gone and before any upload of this run, so every
    // unreferenced file it finds is a leftover.
    sweepUnreferenced();
}

int BlobStore::sweepUnreferenced() {
    // A process killed between a blob's rename and its row's commit (or between a row's removal and
    // its file's) leaves bytes that no object names; nothing else would ever remove them. Run while
    // the store opens, before any upload of this run can have a file waiting for its row.
    QSet<QString> referenced;
    for (const auto& row : _db->query(u"SELECT blob FROM objects"_s)) referenced.insert(row.at(0).toString());
    int removed = 0;
    for (const QString& name : QDir(_blobDir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Temporary files are skipped so that a later call never deletes an upload still waiting
        // for `commit`; this check is case-sensitive, unlike the one in the constructor.
        if (referenced.contains(name) || name.startsWith(u"tmp-"_s)) continue;
        if (QFile::remove(_blobDir + u'/' + name)) ++removed;
    }
    return removed;
}

BlobStore::~BlobStore() = default;

QString BlobStore::newTempFile() const { return _blobDir + u"/tmp-"_s + random::alnum(24); }

ObjectInfo BlobStore::commit(const QString& path, const QString& tempFile, const QString& contentType,
                             const QString& owner, const QVariantMap& customMetadata) {
    validateObjectPath(path);
    // A fresh blob name on every commit means the replaced object's file stays untouched until the
    // new row points elsewhere.
    const QString blob = random::alnum(32);
    const QString target = _blobDir + u'/' + blob;
    // On failure the temporary file is left where it was and the existing object is unchanged.
    if (!QFile::rename(tempFile, target)) throw ServiceError(u"unknown"_s, u"The object could not be stored."_s);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    const qint64 size = QFileInfo(target).size();
    const qint64 now = _clock.nowMs();
    // Read before the replace so a re-upload keeps its original `created_at` while `updated_at`
    // moves to now.
    const auto previous = find(path);
    const QByteArray custom = QJsonDocument(QJsonObject::fromVariantMap(customMetadata)).toJson(QJsonDocument::Compact);
    try {
        // A new random token on every write makes any URL carrying the previous token stop
        // matching; an empty content type is stored as application/octet-stream.
        _db->run(u"INSERT OR REPLACE INTO objects(path, blob, size, content_type, owner, token, created_at, updated_at, "
                 u"custom_metadata) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                 {path, blob, size, contentType.isEmpty() ? u"application/octet-stream"_s : contentType, owner,
                  random::token(32), previous ? previous->createdAt : now, now, QString::fromUtf8(custom)});
    } catch (...) {
        // Without a row the renamed file would be an orphan, so it goes before the error
        // propagates.
        QFile::remove(target);
        throw;
    }
    // Deleted only after the new row is in place; a crash before this line leaves the old file,
    // which the next open sweeps.
    if (previous) QFile::remove(previous->blobFile);
    // Reads the row back so the caller gets exactly what was stored, token and times included.
    return require(path);
}

ObjectInfo BlobStore::putBytes(const QString& path, const QByteArray& bytes, const QString& contentType,
                               const QString& owner) {
    // Checked before any file is made, so an invalid path leaves nothing in the blob folder.
    validateObjectPath(path);
    const QString temp = newTempFile();
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw ServiceError(u"unknown"_s, u"The object could not be written."_s);
    f.close();
    return commit(path, temp, contentType, owner, {});
}

namespace {
constexpr auto kObjectColumns = "SELECT path, blob, size, content_type, owner, token, created_at, updated_at, custom_metadata "
                                "FROM objects WHERE path = ?";

std::optional<ObjectInfo> findObject(SqliteDb& db, const QString& blobDir, const QString& bucket, const QString& path) {
    auto row = db.one(QString::fromLatin1(kObjectColumns), {path});
    if (!row) return std::nullopt;
    ObjectInfo o;
    o.path = row->at(0).toString();
    o.blobFile = blobDir + u'/' + row->at(1).toString();
    o.size = row->at(2).toLongLong();
    o.contentType = row->at(3).toString();
    o.owner = row->at(4).toString();
    o.token = row->at(5).toString();
    o.createdAt = row->at(6).toLongLong();
    o.updatedAt = row->at(7).toLongLong();
    // A null or non-object column parses to an empty map, so objects without custom metadata give
    // an empty map rather than an error.
    o.customMetadata = QJsonDocument::fromJson(row->at(8).toString().toUtf8()).object().toVariantMap();
    // The bucket is not stored per row; it comes from the store or reader that asks.
    o.bucket = bucket;
    return o;
}
}  // namespace

std::optional<ObjectInfo> BlobStore::find(const QString& path) const { return findObject(*_db, _blobDir, _bucket, path); }

ObjectReader::ObjectReader(const QString& dataDir, QString bucket)
    : _blobDir(dataDir + u"/blobs"_s), _bucket(std::move(bucket)), _db(std::make_unique<SqliteDb>(dataDir + u"/storage.sqlite"_s)) {}

ObjectReader::~ObjectReader() = default;

std::optional<ObjectInfo> ObjectReader::find(const QString& path) const { return findObject(*_db, _blobDir, _bucket, path); }

ObjectInfo BlobStore::require(const QString& path) const {
    auto o = find(path);
    if (!o) throw ServiceError(u"object-not-found"_s, u"No object exists at this path."_s);
    return *o;
}

bool BlobStore::remove(const QString& path) {
    auto o = find(path);
    if (!o) return false;
    // The row goes first, so a crash before the file's removal leaves only an unreferenced file
    // for the next sweep.
    _db->run(u"DELETE FROM objects WHERE path = ?"_s, {path});
    QFile::remove(o->blobFile);
    return true;
}

// Example: prefix "users/a_" matches "users/a_1/x" but not "users/ab/x", which LIKE would also
// match; an empty prefix matches every object.
int BlobStore::removeUnder(const QString& prefix) {
    int removed = 0;
    // substr comparison instead of LIKE: "%" and "_" in a path are plain characters.
    for (const auto& row : _db->query(u"SELECT path FROM objects WHERE substr(path, 1, length(?1)) = ?1"_s, {prefix}))
        removed += remove(row.at(0).toString()) ? 1 : 0;
    if (removed > 0) _db->truncateLog();  // the log would still hold the rows' paths
    return removed;
}

QStringList BlobStore::pathsUnder(const QString& prefix) const {
    QStringList paths;
    for (const auto& row :
         _db->query(u"SELECT path FROM objects WHERE substr(path, 1, length(?1)) = ?1 ORDER BY path"_s, {prefix}))
        paths.append(row.at(0).toString());
    return paths;
}

QByteArray BlobStore::signingKey() {
    // Kept as hex text in `server_state` and returned as raw bytes; only the first call ever makes
    // a key, and later calls read that same key back.
    if (auto row = _db->one(u"SELECT value FROM server_state WHERE key = 'signing_key'"_s))
        return QByteArray::fromHex(row->at(0).toString().toLatin1());
    const QByteArray key = QByteArray::fromBase64(random::token(32).toLatin1(), QByteArray::Base64UrlEncoding);
    _db->run(u"INSERT OR REPLACE INTO server_state(key, value) VALUES('signing_key', ?)"_s, {QString::fromLatin1(key.toHex())});
    return key;
}

quint16 BlobStore::rememberedPort() const {
    auto row = _db->one(u"SELECT value FROM server_state WHERE key = 'port'"_s);
    // A stored value that is not a number reads as 0, the same as no port.
    return row ? quint16(row->at(0).toString().toUInt()) : 0;
}

quint16 BlobStore::rememberedPortIn(const QString& dataDir) {
    const QString file = dataDir + u"/storage.sqlite"_s;
    // Returns 0 before opening, so asking about a data folder never creates a metadata file in it.
    if (!QFile::exists(file)) return 0;
    try {
        SqliteDb db(file);
        auto row = db.one(u"SELECT value FROM server_state WHERE key = 'port'"_s);
        return row ? quint16(row->at(0).toString().toUInt()) : 0;
    } catch (const std::exception&) {
        return 0;  // the store reports what is wrong with its file when it opens
    }
}

void BlobStore::rememberPort(quint16 port) {
    // `INSERT OR REPLACE` keeps a single port row, overwritten on each start.
    _db->run(u"INSERT OR REPLACE INTO server_state(key, value) VALUES('port', ?)"_s, {QString::number(port)});
}

}  // namespace backend::storage
