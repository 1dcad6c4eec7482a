// A running upload as the application sees it: snapshots with the bytes sent so far, pause, resume,
// cancel, and result() to wait for the end (it throws engine::PlatformException, "canceled" for a
// cancelled upload).
#pragma once

#include "engine/event_channel.h"
#include "plugins/storage/client/storage_metadata.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace plugins::storage {

enum class TaskState { Running, Paused, Success, Canceled, Error };

struct TaskSnapshot {
    TaskState state = TaskState::Running;
    qint64 bytesTransferred = 0;
    qint64 totalBytes = 0;
    std::optional<FullMetadata> metadata;
};

class UploadTask : public QObject {
    Q_OBJECT
public:
    enum class Kind { File, Data };
    UploadTask(engine::BinaryMessenger* messenger, QString path, Kind kind, QVariant source, SettableMetadata metadata);
    ~UploadTask() override;

    const QString& path() const { return _path; }
    const TaskSnapshot& snapshot() const { return _snapshot; }
    bool isFinished() const;

    // Waits for the end: the final snapshot, or the failure.
    QCoro::Task<TaskSnapshot> result();
    QCoro::Task<bool> pause();
    QCoro::Task<bool> resume();
    QCoro::Task<bool> cancel();

Q_SIGNALS:
    void snapshotChanged(const plugins::storage::TaskSnapshot& snapshot);
    void finished();

private:
    QCoro::Task<> begin(Kind kind, QVariant source, SettableMetadata metadata);
    QCoro::Task<bool> control(const char* method);
    void finish(std::optional<engine::PlatformException> error);

    engine::BinaryMessenger* _messenger;
    QString _path;
    QString _taskId;
    TaskSnapshot _snapshot;
    engine::EventSubscription _events;
    std::optional<engine::PlatformException> _error;
    bool _done = false;
    bool _cancelRequested = false;
};

}  // namespace plugins::storage
