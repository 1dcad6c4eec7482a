/*
 * Puts access checks in front of a BlobStore and a DownloadServer. Each user-facing call runs
 * checkAccess or checkReadAccess first, then asks the blob store, and turns stored objects into
 * URLs through the server. Uploads are UploadTask objects kept in _tasks under a random
 * 20-character id until a minute after they succeed or fail. The server starts in the constructor.
 * The destructor cancels every live task before stopping the server.
 */
#include "backend/storage/storage_service.h"

#include "backend/common/random_id.h"
#include "backend/common/service_error.h"
#include "backend/storage/object_path.h"

#include <QFileInfo>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace backend::storage {

StorageService::StorageService(const QString& dataDir, const QString& bucket, const Clock& clock, quint16 port,
                               qint64 chunkBytes, std::unique_ptr<PortReservation> held,
                               std::optional<PublicAccess> publicAccess, QObject* parent)
    : QObject(parent), _blobs(dataDir, bucket, clock), _server(_blobs, port), _chunkBytes(chunkBytes) {
    // When publicAccess is set, `held` is never handed to the server and is destroyed when the
    // constructor returns.
    if (publicAccess) _server.servePublicly(std::move(*publicAccess));
    else _server.useReservation(std::move(held));
    // URLs of earlier runs may be opened from outside (a reset link in a browser): once the storage
    // is up, so is its server.
    _server.start();
}

StorageService::~StorageService() {
    // _tasks holds QPointers, so a task already deleted reads as null and is skipped. Cancelling a
    // live task deletes its temp file.
    for (const auto& t : std::as_const(_tasks))
        if (t) t->cancel();
    _server.stop();
}

void StorageService::checkAccess(const QString& uid, const QString& path) {
    validateObjectPath(path);
    if (uid.isEmpty()) throw ServiceError(u"unauthenticated"_s, u"Sign in to use the storage."_s);
    // The trailing slash keeps uid "ab" out of "uploads/abc/…", which would otherwise share the
    // prefix.
    if (!path.startsWith(u"uploads/"_s + uid + u'/') && !path.startsWith(u"users/"_s + uid + u'/'))
        throw ServiceError(u"unauthorized"_s, u"You are not allowed to access this object."_s);
}

UploadTask* StorageService::createUpload(const QString& uid, const QString& path, UploadTask::Source source,
                                         const QString& contentType, const QVariantMap& customMetadata) {
    checkAccess(uid, path);
    // The content type is sent back as a response header when the object is downloaded.
    for (const QChar c : contentType)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw ServiceError(u"invalid-argument"_s, u"The content type must not hold line breaks or control characters."_s);
    // A file path overrides both of these with the file's size on disk at this moment.
    qint64 size = source.sentBytes >= 0 ? source.sentBytes : source.bytes.size();
    if (!source.filePath.isEmpty()) {
        const QFileInfo info(source.filePath);
        if (!info.isFile() || !info.isReadable())
            throw ServiceError(u"invalid-argument"_s, u"The file to upload does not exist or cannot be read."_s);
        size = info.size();
    }
    // The limit is inclusive: exactly 512 MiB is accepted.
    if (size > kMaxUploadBytes) throw ServiceError(u"invalid-argument"_s, u"The object is too large."_s);
    const QString id = random::alnum(20);
    auto* task = new UploadTask(id, _blobs, path, std::move(source), contentType, uid, customMetadata, _chunkBytes, this);
    _tasks.insert(id, task);
    // A finished task is kept a little for late questions, then dropped.
    auto drop = [this, id, task] { QTimer::singleShot(60 * 1000, task, [this, id, task] {
                                       _tasks.remove(id);
                                       task->deleteLater();
                                   }); };
    connect(task, &UploadTask::succeeded, this, drop);
    connect(task, &UploadTask::failed, this, drop);
    return task;
}

// An unknown or already dropped id gives null.
UploadTask* StorageService::task(const QString& id) const { return _tasks.value(id); }

void StorageService::checkReadAccess(const QString& uid, const QString& path) {
    // The stock media under shared/stock/ (put there by the backend itself) are readable by every
    // signed-in user; nobody writes or deletes them through a request.
    if (path.startsWith(u"shared/stock/"_s)) {
        // The early return skips checkAccess, so the path is validated here. This is what stops
        // "shared/stock/../uploads/x" from reaching another user's folder.
        validateObjectPath(path);
        if (uid.isEmpty()) throw ServiceError(u"unauthenticated"_s, u"Sign in to use the storage."_s);
        return;
    }
    checkAccess(uid, path);
}

QString StorageService::downloadUrl(const QString& uid, const QString& path) {
    checkReadAccess(uid, path);
    return _server.urlFor(_blobs.require(path));
}

QVariantMap StorageService::metadata(const QString& uid, const QString& path) {
    checkReadAccess(uid, path);
    return _blobs.require(path).toMap();
}

void StorageService::remove(const QString& uid, const QString& path) {
    checkAccess(uid, path);
    // BlobStore::remove answers false when nothing is stored at the path, and that becomes
    // object-not-found.
    if (!_blobs.remove(path))
        throw ServiceError(u"object-not-found"_s, u"No object exists at this path."_s);
}

QVariantMap StorageService::listAll(const QString& uid, const QString& path) {
    checkAccess(uid, path);
    const QString prefix = path + u'/';
    QVariantList items, prefixes;
    QString lastFolder;
    // Example for path "users/u1": the objects "users/u1/a.png", "users/u1/pics/b.png" and
    // "users/u1/pics/c.png" give items ["users/u1/a.png"] and prefixes ["users/u1/pics"], listed
    // once.
    for (const QString& object : _blobs.pathsUnder(prefix)) {
        const QString rest = object.mid(prefix.size());
        const qsizetype slash = rest.indexOf(u'/');
        if (slash < 0) {
            items.append(object);
            continue;
        }
        const QString folder = prefix + rest.left(slash);
        if (folder != lastFolder) prefixes.append(folder);   // paths come sorted: a folder's objects are adjacent
        lastFolder = folder;
    }
    return {{u"items"_s, items}, {u"prefixes"_s, prefixes}};
}

QString StorageService::putBytesAsAdmin(const QString& path, const QByteArray& bytes, const QString& contentType,
                                        const QString& owner) {
    // No checkAccess and no validateObjectPath run here; the path goes to putBytes exactly as
    // given.
    return _server.urlFor(_blobs.putBytes(path, bytes, contentType, owner));
}

}  // namespace backend::storage
