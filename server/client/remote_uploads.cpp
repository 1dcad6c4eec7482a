/*
 * Takes over the storage channel so that a file upload reads the local file and sends its bytes to
 * the server. putFile opens the file and asks the server to start an upload with its size. Given a
 * task id, it keeps the open file in _uploads and calls sendNext. Each uploadPiece answer sends
 * the next piece while the state is "running", keeps the entry when it is "paused", and drops it
 * otherwise. A successful resumeTask answer restarts sending; every other storage call passes
 * through the link unchanged.
 */
#include "server/client/remote_uploads.h"

#include "engine/binary_messenger.h"
#include "engine/codec.h"
#include "engine/method_channel.h"
#include "plugins/storage/protocol.h"
#include "server/client/remote_link.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace server {

namespace {
const engine::StandardCodec& codec() { return engine::StandardCodec::standard(); }
QString channel() { return QString::fromLatin1(plugins::storage::kChannel); }

// Callers treat an unreadable answer as not a success.
std::optional<engine::MethodResponse> readResponse(const QByteArray& bytes) {
    try {
        return engine::envelope::decodeResponse(codec(), bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
}  // namespace

RemoteUploads::RemoteUploads(RemoteLink* link, engine::BinaryMessenger* host, QObject* parent)
    : QObject(parent), _link(link), _host(host) {
    QPointer<RemoteUploads> self(this);
    // The QPointer lets the messenger's handler outlive this object.
    _host->setMessageHandler(channel(), [self](const QByteArray& bytes, engine::BinaryMessenger::Reply reply) {
        if (!self) return reply(engine::envelope::encodeError(codec(), u"unavailable"_s,
                                                              u"The program is not connected to a server."_s, {}));
        self->onAppMessage(bytes, std::move(reply));
    });
}

RemoteUploads::~RemoteUploads() = default;

void RemoteUploads::onAppMessage(const QByteArray& bytes, Reply reply) {
    engine::MethodCall call;
    try {
        call = engine::envelope::decodeCall(codec(), bytes);
    } catch (const std::exception&) {
        return reply(engine::envelope::encodeError(codec(), u"invalid-argument"_s, u"The call could not be read."_s, {}));
    }
    // _link is a QPointer, so once the link is destroyed, calls are answered "unavailable".
    if (!_link) return reply(engine::envelope::encodeError(codec(), u"unavailable"_s, u"The program is not connected to a server."_s, {}));
    if (call.method == u"putFile"_s) return putFile(call.arguments.toMap(), std::move(reply));
    // The App's answer goes first; only a true value restarts sending, and sendNext ignores a task
    // this object does not hold or is already sending.
    if (call.method == u"resumeTask"_s) {
        const QString taskId = call.arguments.toMap().value(u"taskId"_s).toString();
        QPointer<RemoteUploads> self(this);
        return _link->forward(channel(), bytes, [self, taskId, reply = std::move(reply)](const QByteArray& answer) {
            reply(answer);
            const auto response = readResponse(answer);
            if (self && response && response->kind == engine::MethodResponse::Kind::Success && response->value.toBool())
                self->sendNext(taskId);
        });
    }
    _link->forward(channel(), bytes, std::move(reply));
}

void RemoteUploads::forward(const QString& method, const QVariantMap& arguments, Reply reply) {
    if (!_link) return;
    _link->forward(channel(), engine::envelope::encodeCall(codec(), {method, arguments}), std::move(reply));
}

void RemoteUploads::putFile(const QVariantMap& arguments, Reply reply) {
    // The file stays open only until the server gives a task id. Without one, it closes when the
    // last copy of the callback goes.
    auto file = std::make_unique<QFile>(arguments.value(u"filePath"_s).toString());
    if (!QFileInfo(file->fileName()).isFile() || !file->open(QIODevice::ReadOnly))
        return reply(engine::envelope::encodeError(codec(), u"invalid-argument"_s,
                                                   u"The file to upload does not exist or cannot be read."_s, {}));
    QVariantMap start{{u"path"_s, arguments.value(u"path"_s)}, {u"totalBytes"_s, qint64(file->size())}};
    if (arguments.contains(u"metadata"_s)) start.insert(u"metadata"_s, arguments.value(u"metadata"_s));
    QPointer<RemoteUploads> self(this);
    // The unique_ptr is held in a shared_ptr because a std::function needs a copyable callable.
    auto held = std::make_shared<std::unique_ptr<QFile>>(std::move(file));
    forward(u"startUpload"_s, start, [self, held, reply = std::move(reply)](const QByteArray& answer) {
        reply(answer);
        const auto response = readResponse(answer);
        if (!self || !response || response->kind != engine::MethodResponse::Kind::Success) return;
        const QString taskId = response->value.toMap().value(u"taskId"_s).toString();
        if (taskId.isEmpty()) return;
        self->_uploads[taskId].file = std::move(*held);
        self->sendNext(taskId);
    });
}

void RemoteUploads::sendNext(const QString& taskId) {
    const auto it = _uploads.find(taskId);
    // Only one piece is in flight per task; a resume while a piece is pending is ignored, because
    // that piece's answer continues the upload.
    if (it == _uploads.end() || it->second.sending) return;
    QFile& file = *it->second.file;
    // Reads from the current position, so pieces follow on: a 614400-byte file goes as 262144,
    // 262144 and 90112 bytes.
    const QByteArray piece = file.read(kPieceBytes);
    if (piece.isEmpty()) {
        // The file ended before its size (it shrank, or cannot be read): the upload cannot finish.
        _uploads.erase(it);
        // The answer to the cancel is not needed.
        forward(u"cancelTask"_s, {{u"taskId"_s, taskId}}, [](const QByteArray&) {});
        return;
    }
    it->second.sending = true;
    QPointer<RemoteUploads> self(this);
    forward(u"uploadPiece"_s, {{u"taskId"_s, taskId}, {u"data"_s, piece}}, [self, taskId](const QByteArray& answer) {
        if (!self) return;
        const auto at = self->_uploads.find(taskId);
        if (at == self->_uploads.end()) return;
        at->second.sending = false;
        const auto response = readResponse(answer);
        // An error (cancelled, the connection lost) is told to the App on the task's channel.
        if (!response || response->kind != engine::MethodResponse::Kind::Success) return void(self->_uploads.erase(at));
        const QString state = response->value.toMap().value(u"state"_s).toString();
        if (state == u"running"_s) return self->sendNext(taskId);
        // A paused entry keeps its file position, so a resume continues from the next unread byte.
        if (state != u"paused"_s) self->_uploads.erase(at);  // done
    });
}

}  // namespace server
