/*
 * Adapts a storage upload task to the composer's UploadTask. Progress snapshots are forwarded;
 * when the upload ends, the object's download address is fetched and reported through finished, or
 * the error text through failed. After cancel, no further signal is emitted. install registers one
 * process-wide instance as the composer's uploader.
 */
#include "services/storage_chat_uploader.h"

#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "services/storage_service.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
namespace st = plugins::storage;

namespace {

class StorageUpload : public UploadTask {
public:
    StorageUpload(const QString& localPath, const QString& storagePath)
        : _ref(StorageService::storage().ref(storagePath)), _task(StorageService::uploadFileTask(localPath, storagePath)) {
        connect(_task.get(), &st::UploadTask::snapshotChanged, this, [this](const st::TaskSnapshot& s) {
            if (!_cancelled) Q_EMIT progress(s.bytesTransferred, s.totalBytes);
        });
        // Started at construction and detached; it reports back only while this object is still
        // alive.
        kit::detach(run(this, _task, _ref));
    }

    void cancel() override {
        if (_cancelled) return;
        _cancelled = true;
        // Repeated cancels are ignored, and an error from cancelling the storage task is swallowed
        // in cancelTask.
        kit::detach(cancelTask(_task));
    }

private:
    static QCoro::Task<> cancelTask(std::shared_ptr<st::UploadTask> task) {
        try {
            co_await task->cancel();
        } catch (...) {
        }
    }

    // The storage task and reference are held by the coroutine itself, so the upload may end after
    // the composer let go of this object.
    static QCoro::Task<> run(StorageUpload* self, std::shared_ptr<st::UploadTask> task, st::Reference ref) {
        auto guard = kit::alive(self);
        QString url, error;
        try {
            co_await task->result();
            if (guard && !self->_cancelled) url = co_await ref.getDownloadURL();
        } catch (...) {
            error = kit::Error::current().text();
        }
        // Nothing is emitted when this object was destroyed, or cancelled, while the upload or the
        // address lookup ran.
        if (!guard || self->_cancelled) co_return;
        if (error.isEmpty()) Q_EMIT self->finished(url);
        else Q_EMIT self->failed(error);
    }

    st::Reference _ref;
    std::shared_ptr<st::UploadTask> _task;
    bool _cancelled = false;
};

}  // namespace

std::shared_ptr<UploadTask> StorageChatUploader::start(const QString& localPath, const QString& storagePath) {
    // A missing path or a directory fails at once with "not-found", naming only the file's name.
    if (!QFileInfo(localPath).isFile())
        throw kit::ErrorException(kit::Error{u"not-found"_s, u"No such file: "_s + QFileInfo(localPath).fileName()});
    return std::make_shared<StorageUpload>(localPath, storagePath);
}

void StorageChatUploader::install() {
    static StorageChatUploader uploader;
    setChatUploader(&uploader);
}
