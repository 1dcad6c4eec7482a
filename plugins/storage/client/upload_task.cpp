/*
 * Runs an upload from the client side. The constructor starts begin(), which asks the host for a
 * task id and then subscribes to that task's own event channel. Each event replaces the snapshot.
 * Success, a stream error or an unexpected end all go through finish(), which acts once and emits
 * finished, the signal that result() waits for. Pause, resume and cancel send control calls that
 * name the task id.
 */
#include "plugins/storage/client/upload_task.h"

#include "plugins/storage/protocol.h"

#include <QCoroSignal>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace plugins::storage {
namespace {
// Any other state text, including a missing one, maps to Running.
TaskState stateFrom(const QString& s) {
    if (s == u"paused"_s) return TaskState::Paused;
    if (s == u"success"_s) return TaskState::Success;
    return TaskState::Running;
}
}  // namespace

UploadTask::UploadTask(engine::BinaryMessenger* messenger, QString path, Kind kind, QVariant source,
                       SettableMetadata metadata)
    : _messenger(messenger), _path(std::move(path)) {
    // begin() runs eagerly up to its first await; its returned task is not kept.
    begin(kind, std::move(source), std::move(metadata));
}

UploadTask::~UploadTask() = default;

bool UploadTask::isFinished() const { return _done; }

QCoro::Task<> UploadTask::begin(Kind kind, QVariant source, SettableMetadata metadata) {
    // The guard lets the coroutine and callbacks notice that the task was destroyed while waiting
    // on the host.
    QPointer<UploadTask> self = this;
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    QVariantMap args{{u"path"_s, _path}, {u"metadata"_s, metadata.toMap()}};
    args.insert(kind == Kind::File ? u"filePath"_s : u"data"_s, source);
    const QString method = kind == Kind::File ? u"putFile"_s : u"putData"_s;
    QString taskId;
    try {
        taskId = (co_await channel.invoke(method, args)).toMap().value(u"taskId"_s).toString();
    } catch (const engine::PlatformException& e) {
        // A refused start finishes the task with the host's error, so result() rethrows it.
        if (self) self->finish(e);
        co_return;
    }
    // This object may be gone after the await, so members are touched only after self is checked.
    if (!self) co_return;
    _taskId = taskId;
    _events = engine::EventChannel(_messenger, QString::fromLatin1(kTaskChannelPrefix) + taskId)
                  .listen(
                      {},
                      [self](const QVariant& event) {
                          if (!self || self->_done) return;
                          const QVariantMap m = event.toMap();
                          TaskSnapshot s;
                          s.state = stateFrom(m.value(u"state"_s).toString());
                          s.bytesTransferred = m.value(u"bytesTransferred"_s).toLongLong();
                          s.totalBytes = m.value(u"totalBytes"_s).toLongLong();
                          if (m.contains(u"metadata"_s)) s.metadata = FullMetadata::fromMap(m.value(u"metadata"_s).toMap());
                          self->_snapshot = s;
                          Q_EMIT self->snapshotChanged(s);
                          // The success snapshot is emitted first, then finish() marks the task
                          // done.
                          if (s.state == TaskState::Success) self->finish(std::nullopt);
                      },
                      [self](const engine::StreamError& e) {
                          if (self) self->finish(engine::PlatformException(e.code, e.message, e.details));
                      },
                      [self] {
                          // An end with no success or error before it counts as an unknown
                          // failure.
                          if (self && !self->_done)
                              self->finish(engine::PlatformException(u"unknown"_s, u"The upload ended unexpectedly."_s));
                      });
    // Sends a cancel that was asked for while the task id was still unknown.
    if (_cancelRequested) co_await control("cancelTask");
}

void UploadTask::finish(std::optional<engine::PlatformException> error) {
    if (_done) return;
    _done = true;
    _error = std::move(error);
    if (_error) {
        // Only the host's "canceled" code maps to Canceled; any other error becomes Error, and the
        // change is emitted before finished.
        _snapshot.state = _error->code == u"canceled"_s ? TaskState::Canceled : TaskState::Error;
        Q_EMIT snapshotChanged(_snapshot);
    }
    Q_EMIT finished();
}

QCoro::Task<TaskSnapshot> UploadTask::result() {
    if (!_done) co_await qCoro(this, &UploadTask::finished);
    if (_error) throw *_error;
    // Through a local: QCoro's Task moves from any non-const lvalue given to co_return, which left the
    // task's own snapshot (and a second result()) empty.
    const TaskSnapshot finished = _snapshot;
    co_return finished;
}

QCoro::Task<bool> UploadTask::control(const char* method) {
    // Once the task has finished, control calls return false without contacting the host.
    if (_done) co_return false;
    const QVariantMap args{{u"taskId"_s, _taskId}};
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    const QString name = QString::fromLatin1(method);
    co_return (co_await channel.invoke(name, args)).toBool();
}

QCoro::Task<bool> UploadTask::pause() { co_return co_await control("pauseTask"); }
QCoro::Task<bool> UploadTask::resume() { co_return co_await control("resumeTask"); }

QCoro::Task<bool> UploadTask::cancel() {
    if (_done) co_return false;
    // Before the host names the task there is nothing to address, so the cancel is recorded and
    // reported as accepted.
    if (_taskId.isEmpty()) {
        _cancelRequested = true;  // sent as soon as the host names the task
        co_return true;
    }
    co_return co_await control("cancelTask");
}

}  // namespace plugins::storage
