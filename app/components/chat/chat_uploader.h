// How the composer uploads a picked or pasted file: a running upload task that reports progress and
// ends with the file's download address or an error, and can be cancelled. The storage service
// provides the uploader and installs it; without one an upload fails at once with "not connected".
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class UploadTask : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Stops the upload; nothing more is reported after it.
    virtual void cancel() = 0;

Q_SIGNALS:
    void progress(qint64 transferred, qint64 total);
    void finished(const QString& downloadUrl);
    void failed(const QString& error);
};

class ChatUploader {
public:
    virtual ~ChatUploader() = default;
    // Starts uploading the local file to the storage path.
    virtual std::shared_ptr<UploadTask> start(const QString& localPath, const QString& storagePath) = 0;
};

ChatUploader* chatUploader();
void setChatUploader(ChatUploader* uploader);
