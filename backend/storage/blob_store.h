// The objects of the storage bucket: bytes in the blob folder under random names, metadata in SQLite
// (path, size, content type, owner, times, the download token). A new upload to a path replaces the
// object atomically and gets a new token, so an old URL never serves new bytes.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace backend {
class Clock;
class SqliteDb;
}  // namespace backend

namespace backend::storage {

struct ObjectInfo {
    QString path;
    QString blobFile;  // absolute path of the bytes
    qint64 size = 0;
    QString contentType;
    QString owner;
    QString token;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    QVariantMap customMetadata;
    QString bucket;

    QString name() const { return path.section(u'/', -1); }
    // The metadata map of the storage protocol.
    QVariantMap toMap() const;
};

// The objects as another thread reads them: a connection of its own to the same metadata file, for
// the download server, which answers from a thread of its own. Read only; used on one thread.
class ObjectReader {
public:
    ObjectReader(const QString& dataDir, QString bucket);
    ~ObjectReader();
    std::optional<ObjectInfo> find(const QString& path) const;

private:
    QString _blobDir;
    QString _bucket;
    std::unique_ptr<SqliteDb> _db;
};

class BlobStore : public QObject {
    Q_OBJECT
public:
    // The tables this store keeps, as the statements that make them (the start-up check compares
    // a file with them). A table or column added later needs a way for older files to pass that check.
    static QString schema();
    BlobStore(const QString& dataDir, QString bucket, const Clock& clock, QObject* parent = nullptr);
    ~BlobStore() override;

    const QString& bucket() const { return _bucket; }
    QString blobDir() const { return _blobDir; }
    // The folder that holds the blob folder and the metadata file.
    QString dataDir() const { return _dataDir; }
    // Removes the files of the blob folder that no object refers to; the number removed.
    int sweepUnreferenced();
    // A fresh temporary file name in the blob folder for an upload in progress.
    QString newTempFile() const;
    // Moves a finished temporary file in as the object at `path` (replacing any earlier object).
    ObjectInfo commit(const QString& path, const QString& tempFile, const QString& contentType,
                      const QString& owner, const QVariantMap& customMetadata);
    // Writes bytes as an object in one step (for the backend's own objects, e.g. generated audio).
    ObjectInfo putBytes(const QString& path, const QByteArray& bytes, const QString& contentType, const QString& owner);

    std::optional<ObjectInfo> find(const QString& path) const;
    ObjectInfo require(const QString& path) const;  // throws "object-not-found"
    // Removes the object; false when there was none.
    bool remove(const QString& path);
    // Removes every object whose path starts with `prefix` (an account's data).
    int removeUnder(const QString& prefix);
    // The paths of every object whose path starts with `prefix`, in path order.
    QStringList pathsUnder(const QString& prefix) const;

    const Clock& clock() const { return _clock; }
    // The install's key for signed URLs (made once, kept in the database).
    QByteArray signingKey();

    // The persisted port of the download server (0 when none yet).
    quint16 rememberedPort() const;
    void rememberPort(quint16 port);
    // The same, read from the metadata file under `dataDir` without opening the store (0 when there
    // is no file or no port in it yet).
    static quint16 rememberedPortIn(const QString& dataDir);

private:
    QString _dataDir;
    QString _blobDir;
    QString _bucket;
    const Clock& _clock;
    std::unique_ptr<SqliteDb> _db;
};

}  // namespace backend::storage
