/*
 * Drives one upload from Pending through Running or Paused to a final Success, Canceled or Error.
 * For file and memory sources, step() copies one chunk per zero-delay timer turn; sent uploads
 * wait for append() instead. Both kinds write to a temp file from the store and end in finish(),
 * which commits that file under the path. Every failure or cancel goes through cleanup(), which
 * closes both files and deletes any uncommitted temp file. progressed() reports each state or
 * count change.
 */
#include "backend/storage/upload_task.h"

#include "backend/common/service_error.h"

#include <QFileInfo>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace backend::storage {

UploadTask::UploadTask(QString id, BlobStore& store, QString path, Source source, QString contentType, QString owner,
                       QVariantMap customMetadata, qint64 chunkBytes, QObject* parent)
    : QObject(parent),
      _id(std::move(id)),
      _store(store),
      _path(std::move(path)),
      _source(std::move(source)),
      _contentType(std::move(contentType)),
      _owner(std::move(owner)),
      _custom(std::move(customMetadata)),
      _chunk(qMax<qint64>(1, chunkBytes)) {
    // This is a first estimate. start() replaces it with the opened file's size, and finish() sets
    // it to the bytes actually written.
    if (_source.sentBytes >= 0) _total = _source.sentBytes;
    else _total = _source.filePath.isEmpty() ? _source.bytes.size() : QFileInfo(_source.filePath).size();
}

UploadTask::~UploadTask() { cleanup(); }

QString UploadTask::stateName(State state) {
    switch (state) {
    case State::Pending:
    // A task created but not yet started already reports "running".
    case State::Running: return u"running"_s;
    case State::Paused: return u"paused"_s;
    case State::Success: return u"success"_s;
    case State::Canceled: return u"canceled"_s;
    case State::Error: return u"error"_s;
    }
    // This is reached only for a value outside the enum.
    return {};
}

void UploadTask::start() {
    if (_state != State::Pending) return;
    if (!_source.filePath.isEmpty()) {
        _in = std::make_unique<QFile>(_source.filePath);
        if (!_in->open(QIODevice::ReadOnly)) return fail(u"unknown"_s, u"The file to upload cannot be read."_s);
        _total = _in->size();
    }
    _temp = _store.newTempFile();
    _out = std::make_unique<QFile>(_temp);
    if (!_out->open(QIODevice::WriteOnly)) return fail(u"unknown"_s, u"The upload cannot be stored."_s);
    _out->setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    _state = State::Running;
    Q_EMIT progressed();
    // A sent upload waits for append(). One that announces zero bytes will never get a piece, so
    // it is committed at once.
    if (_source.sentBytes < 0) schedule();
    else if (_total == 0) finish();
}

void UploadTask::append(const QByteArray& piece) {
    if (_source.sentBytes < 0 || (_state != State::Running && _state != State::Paused))
        throw ServiceError(u"failed-precondition"_s, u"This upload takes no more bytes."_s);
    // _total - _done is the room left. With 100 bytes announced and 90 in, a 20-byte piece fails
    // the task and also throws, so the caller learns of it.
    if (piece.size() > _total - _done) {
        fail(u"invalid-argument"_s, u"More bytes were sent than the upload announced."_s);
        throw ServiceError(u"invalid-argument"_s, u"More bytes were sent than the upload announced."_s);
    }
    if (_out->write(piece) != piece.size()) {
        fail(u"unknown"_s, u"Writing the upload failed."_s);
        throw ServiceError(u"unknown"_s, u"Writing the upload failed."_s);
    }
    _done += piece.size();
    if (_done < _total) Q_EMIT progressed();
    else finish();
}

void UploadTask::schedule() {
    // The flag stops a pause and resume from queueing a second step while one is pending, which
    // would copy two chunks in one turn.
    if (_scheduled) return;
    _scheduled = true;
    // The timer's context is this task, so a task deleted meanwhile gets no step.
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        step();
    });
}

void UploadTask::step() {
    if (_state != State::Running) return;
    QByteArray chunk;
    if (_in) {
        chunk = _in->read(_chunk);
        // An empty read before the end is an error. At the end, an empty read falls through to
        // finish(). Example: with 64 KiB chunks, a 150 KiB file takes reads of 64, 64 and 22 KiB,
        // then finishes.
        if (chunk.isEmpty() && !_in->atEnd()) return fail(u"unknown"_s, u"Reading the file failed."_s);
    } else {
        // mid() past the end of the bytes gives an empty array, which ends the copy.
        chunk = _source.bytes.mid(_done, _chunk);
    }
    if (!chunk.isEmpty()) {
        if (_out->write(chunk) != chunk.size()) return fail(u"unknown"_s, u"Writing the upload failed."_s);
        _done += chunk.size();
    }
    // An empty chunk also ends the copy, so a file that shrank while being read is committed with
    // fewer bytes than announced.
    if (_done < _total && !chunk.isEmpty()) {
        Q_EMIT progressed();
        return schedule();
    }
    // All in (a file that grew while read is taken as far as it was read).
    finish();
}

void UploadTask::finish() {
    _out->close();
    _in.reset();
    try {
        // If the commit throws, fail() still deletes the temp file.
        _result = _store.commit(_path, _temp, _contentType, _owner, _custom);
    } catch (const ServiceError& e) {
        return fail(e.code, e.message);
    }
    // Once committed, the temp path is forgotten so that cleanup() in the destructor leaves it
    // alone.
    _temp.clear();
    _total = _done;
    _state = State::Success;
    Q_EMIT progressed();
    Q_EMIT succeeded(_result);
}

bool UploadTask::pause() {
    // Pausing only sets the state: a queued step() sees it and returns, while append() still
    // accepts pieces.
    if (_state != State::Running && _state != State::Pending) return false;
    _state = State::Paused;
    Q_EMIT progressed();
    return true;
}

bool UploadTask::resume() {
    if (_state != State::Paused) return false;
    // _out is null only until start() opens it. A task paused while Pending goes back through
    // start().
    if (!_out) {  // paused before it started
        _state = State::Pending;
        start();
        return true;
    }
    _state = State::Running;
    Q_EMIT progressed();
    // A sent upload resumes by waiting for append() again.
    if (_source.sentBytes < 0) schedule();
    return true;
}

bool UploadTask::cancel() {
    if (_state == State::Success || _state == State::Canceled || _state == State::Error) return false;
    _state = State::Canceled;
    cleanup();
    Q_EMIT progressed();
    Q_EMIT failed(u"canceled"_s, u"The upload was cancelled."_s);
    return true;
}

void UploadTask::fail(const QString& code, const QString& message) {
    _state = State::Error;
    cleanup();
    Q_EMIT failed(code, message);
}

void UploadTask::cleanup() {
    _in.reset();
    if (_out) _out->close();
    _out.reset();
    if (!_temp.isEmpty()) QFile::remove(_temp);
    _temp.clear();
}

}  // namespace backend::storage
