// One upload into the bucket: the bytes are copied chunk by chunk on later event-loop turns, so the UI
// thread never blocks and progress can be reported; it can be paused, resumed and cancelled. The
// object appears only when every byte is in (a cancelled or failed upload leaves nothing behind).
#pragma once

#include "backend/storage/blob_store.h"

#include <QFile>
#include <QObject>
#include <QPointer>

#include <memory>

namespace backend::storage {

class UploadTask : public QObject {
    Q_OBJECT
public:
    enum class State { Pending, Running, Paused, Success, Canceled, Error };

    struct Source {
        QString filePath;  // either a local file …
        QByteArray bytes;  // … or bytes in memory …
        qint64 sentBytes = -1;  // … or this many bytes sent in pieces by a program far away (append())
    };

    UploadTask(QString id, BlobStore& store, QString path, Source source, QString contentType, QString owner,
               QVariantMap customMetadata, qint64 chunkBytes, QObject* parent = nullptr);
    ~UploadTask() override;

    const QString& id() const { return _id; }
    const QString& path() const { return _path; }
    const QString& owner() const { return _owner; }
    State state() const { return _state; }
    qint64 bytesTransferred() const { return _done; }
    qint64 totalBytes() const { return _total; }
    const ObjectInfo& result() const { return _result; }

    void start();
    bool pause();
    bool resume();
    bool cancel();
    // The next piece of a sent upload, taken while it runs or is paused (a piece already on its way
    // when it was paused). Throws ServiceError "failed-precondition" when the task takes no more
    // bytes, "invalid-argument" (and fails) for more bytes than announced.
    void append(const QByteArray& piece);

    static QString stateName(State state);

Q_SIGNALS:
    void progressed();  // state or byte count changed
    void succeeded(const backend::storage::ObjectInfo& object);
    void failed(const QString& code, const QString& message);

private:
    void step();
    void finish();
    void schedule();
    void fail(const QString& code, const QString& message);
    void cleanup();

    QString _id;
    BlobStore& _store;
    QString _path;
    Source _source;
    QString _contentType;
    QString _owner;
    QVariantMap _custom;
    qint64 _chunk;
    State _state = State::Pending;
    qint64 _done = 0;
    qint64 _total = 0;
    std::unique_ptr<QFile> _in;
    std::unique_ptr<QFile> _out;
    QString _temp;
    bool _scheduled = false;
    ObjectInfo _result;
};

}  // namespace backend::storage
