// The storage bucket as the bridges and the backend functions use it: objects, upload tasks, download
// URLs and the access rule — a signed-in user writes, reads the metadata of and deletes only objects
// under "uploads/{uid}/" and "users/{uid}/". Anyone holding a download URL may fetch that one object.
#pragma once

#include "backend/storage/blob_store.h"
#include "backend/storage/download_server.h"
#include "backend/storage/upload_task.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace backend::storage {

class StorageService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxUploadBytes = 512LL * 1024 * 1024;

    // `held`: a port held for the download server before the storage came up, which it listens on.
    // `publicAccess`: the download server serves other computers there instead (a server's storage).
    StorageService(const QString& dataDir, const QString& bucket, const Clock& clock, quint16 port,
                   qint64 chunkBytes, std::unique_ptr<PortReservation> held = {},
                   std::optional<PublicAccess> publicAccess = {}, QObject* parent = nullptr);
    ~StorageService() override;

    BlobStore& blobs() { return _blobs; }
    DownloadServer& server() { return _server; }

    // Throws "unauthenticated" without a user, "unauthorized" outside the user's own folders and
    // "invalid-argument" for a bad path.
    static void checkAccess(const QString& uid, const QString& path);
    // The same for reading (a download URL, the metadata), which also lets every signed-in user
    // read the shared media under shared/stock/.
    static void checkReadAccess(const QString& uid, const QString& path);

    // A new upload, started later by startUpload (the bridge starts it once the App listens).
    UploadTask* createUpload(const QString& uid, const QString& path, UploadTask::Source source,
                             const QString& contentType, const QVariantMap& customMetadata);
    UploadTask* task(const QString& id) const;

    QString downloadUrl(const QString& uid, const QString& path);
    QVariantMap metadata(const QString& uid, const QString& path);
    void remove(const QString& uid, const QString& path);
    // One level of the folder at `path`: {items: object paths directly in it, prefixes: the paths of
    // its sub-folders}, each in path order. An empty or missing folder lists nothing.
    QVariantMap listAll(const QString& uid, const QString& path);

    // For the backend itself (no rule): store bytes and answer the download URL.
    QString putBytesAsAdmin(const QString& path, const QByteArray& bytes, const QString& contentType,
                            const QString& owner);
    QString urlFor(const ObjectInfo& object) { return _server.urlFor(object); }

private:
    BlobStore _blobs;
    DownloadServer _server;
    qint64 _chunkBytes;
    QHash<QString, QPointer<UploadTask>> _tasks;
};

}  // namespace backend::storage
