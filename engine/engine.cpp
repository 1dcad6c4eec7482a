/*
 * Routes byte messages both ways between the host's bridges, which use HostMessenger, and the
 * application library, which calls the C function table filled in the constructor. Sends are
 * queued on the engine's event loop; deliverToHost and deliverToApp then look up the channel's
 * handler and answer empty when none is set.
 */
#include "engine/engine.h"

#include <QMetaObject>
#include <QPointer>

// Carries a host-side reply handler through the library; the QPointer lets apiRespond drop the
// answer once the engine is gone.
struct VxResponse {
    QPointer<engine::Engine> engine;
    engine::BinaryMessenger::ReplyHandler onReply;
};

namespace engine {

class Engine::HostMessenger final : public BinaryMessenger {
public:
    explicit HostMessenger(Engine* engine) : _engine(engine) {}
    void send(const QString& channel, const QByteArray& message, ReplyHandler onReply) override {
        // The engine is the context object, so a queued call is dropped if the engine is destroyed
        // before it runs.
        QMetaObject::invokeMethod(
            _engine, [e = _engine, channel, message, onReply] { e->deliverToApp(channel, message, onReply); },
            Qt::QueuedConnection);
    }
    std::shared_ptr<TextureRegistry> textures() override { return _engine->_textures; }
    void setMessageHandler(const QString& channel, MessageHandler handler) override {
        if (handler)
            _engine->_hostHandlers.insert(channel, std::move(handler));
        else
            _engine->_hostHandlers.remove(channel);
    }

private:
    Engine* _engine;
};

Engine::Engine(QObject* parent) : QObject(parent), _hostMessenger(std::make_unique<HostMessenger>(this)) {
    _api.abi_version = VX_ABI_VERSION;
    _api.struct_size = sizeof(VxEngineApi);
    // The engine's own address is the opaque handle that each static entry point casts back.
    _api.engine = reinterpret_cast<VxEngine*>(this);
    _api.send = &Engine::apiSend;
    _api.set_handler = &Engine::apiSetHandler;
    _api.respond = &Engine::apiRespond;
    _api.host_view = nullptr;
    _api.texture_acquire = &Engine::apiTextureAcquire;
    _api.texture_release = &Engine::apiTextureRelease;
}

Engine::~Engine() = default;

BinaryMessenger* Engine::messenger() { return _hostMessenger.get(); }

void Engine::apiSend(VxEngine* e, const char* channel, const uint8_t* data, size_t size, VxReplyCallback reply,
                     void* user) {
    auto* self = reinterpret_cast<Engine*>(e);
    const QString name = QString::fromUtf8(channel);
    // A null data pointer is read as an empty message, whatever size says.
    const QByteArray message(reinterpret_cast<const char*>(data), data ? qsizetype(size) : 0);
    QMetaObject::invokeMethod(
        self, [self, name, message, reply, user] { self->deliverToHost(name, message, reply, user); },
        Qt::QueuedConnection);
}

void Engine::apiSetHandler(VxEngine* e, const char* channel, VxMessageCallback handler, void* user) {
    auto* self = reinterpret_cast<Engine*>(e);
    const QString name = QString::fromUtf8(channel);
    if (handler)
        self->_appHandlers.insert(name, {handler, user});
    else
        self->_appHandlers.remove(name);
}

void Engine::apiRespond(VxEngine*, VxResponse* response, const uint8_t* data, size_t size) {
    // Ownership is taken first, so the response is freed on every path, including when the engine
    // has gone or no one waits.
    std::unique_ptr<VxResponse> owned(response);
    const QByteArray bytes(reinterpret_cast<const char*>(data), data ? qsizetype(size) : 0);
    if (!owned->engine || !owned->onReply) return;
    QMetaObject::invokeMethod(
        owned->engine.data(), [onReply = std::move(owned->onReply), bytes] { onReply(bytes); },
        Qt::QueuedConnection);
}

uint64_t Engine::apiTextureAcquire(VxEngine* e, int64_t textureId, VxPixelBuffer* out) {
    return reinterpret_cast<Engine*>(e)->_textures->acquire(textureId, out);
}

void Engine::apiTextureRelease(VxEngine* e, uint64_t lease) { reinterpret_cast<Engine*>(e)->_textures->release(lease); }

void Engine::deliverToHost(const QString& channel, const QByteArray& message, VxReplyCallback reply, void* user) {
    QPointer<Engine> self = this;
    // If the engine has gone, reply is still called with nothing so the library can finish;
    // otherwise the answer is queued, and makeOnceReply answers empty if the host handler drops
    // it.
    auto answer = makeOnceReply([self, reply, user](const QByteArray& bytes) {
        if (!reply) return;
        if (!self) {
            reply(nullptr, 0, user);  // the App still frees what it handed us
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [reply, user, bytes] {
                // An empty answer reaches the library as a null pointer with size zero.
                reply(bytes.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(bytes.constData()),
                      size_t(bytes.size()), user);
            },
            Qt::QueuedConnection);
    });
    const auto it = _hostHandlers.constFind(channel);
    if (it == _hostHandlers.cend()) {
        answer(QByteArray());
        return;
    }
    const BinaryMessenger::MessageHandler handler = it.value();  // may replace itself while running
    handler(message, answer);
}

void Engine::deliverToApp(const QString& channel, const QByteArray& message, BinaryMessenger::ReplyHandler onReply) {
    const auto it = _appHandlers.constFind(channel);
    if (it == _appHandlers.cend()) {
        // With no library handler, the host's reply runs right away within this queued call.
        if (onReply) onReply(QByteArray());
        return;
    }
    // The library must pass this to respond once: only apiRespond frees it and forwards onReply.
    auto* response = new VxResponse{this, std::move(onReply)};  // freed by apiRespond
    it->callback(reinterpret_cast<const uint8_t*>(message.constData()), size_t(message.size()), response, it->user);
}

}  // namespace engine
