// The application's storage client: references to object paths, uploads with progress, download URLs.
#pragma once

#include "engine/binary_messenger.h"
#include "plugins/storage/client/storage_metadata.h"
#include "plugins/storage/client/upload_task.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace plugins::storage {

class Reference;

// One level of a folder: the objects directly in it and its sub-folders.
struct ListResult {
    QList<Reference> items;
    QList<Reference> prefixes;
};

class Reference {
public:
    Reference(engine::BinaryMessenger* messenger, QString path) : _messenger(messenger), _path(std::move(path)) {}

    const QString& fullPath() const { return _path; }
    QString name() const { return _path.section(u'/', -1); }
    Reference child(const QString& relative) const;
    Reference parent() const;

    // Starts an upload at once; the task reports progress and can be cancelled.
    std::shared_ptr<UploadTask> putFile(const QString& localFile, const SettableMetadata& metadata = {}) const;
    std::shared_ptr<UploadTask> putData(const QByteArray& bytes, const SettableMetadata& metadata = {}) const;

    QCoro::Task<QString> getDownloadURL() const;
    QCoro::Task<FullMetadata> getMetadata() const;
    QCoro::Task<> deleteObject() const;
    // The objects and sub-folders directly under this folder (nothing for an empty or missing one).
    QCoro::Task<ListResult> listAll() const;

private:
    engine::BinaryMessenger* _messenger;
    QString _path;
};

class FirebaseStorage {
public:
    explicit FirebaseStorage(engine::BinaryMessenger* messenger = engine::appMessenger()) : _messenger(messenger) {}
    static FirebaseStorage instance() { return FirebaseStorage(engine::appMessenger()); }
    Reference ref(const QString& path = {}) const { return Reference(_messenger, path); }
    // The object a download URL of this storage names ("…/o/{percent-encoded path}?…"), or none for
    // an address of any other shape.
    std::optional<Reference> refFromURL(const QString& url) const;
    // What every download URL of this storage starts with (scheme, host, port, bucket, "/o/").
    QCoro::Task<QString> downloadURLPrefix() const;

private:
    engine::BinaryMessenger* _messenger;
};

}  // namespace plugins::storage
