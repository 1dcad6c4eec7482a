// The engine: routes messages between the host's bridges and the application library. Every message
// and every answer is delivered on a later turn of the event loop, never inside the sender's call.
#pragma once

#include "engine/binary_messenger.h"
#include "engine/texture_registry.h"
#include "engine/vx_abi.h"

#include <QHash>
#include <QObject>

namespace engine {

class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(QObject* parent = nullptr);
    ~Engine() override;

    // The host's side: bridges set their handlers here and send events to the application.
    BinaryMessenger* messenger();
    // The application's side, as the C interface handed to the library's entry.
    const VxEngineApi* api() const { return &_api; }
    void setHostView(void* view) { _api.host_view = view; }
    // The pictures the host's bridges share with the application.
    const std::shared_ptr<TextureRegistry>& textures() const { return _textures; }

private:
    class HostMessenger;
    struct AppHandler {
        VxMessageCallback callback = nullptr;
        void* user = nullptr;
    };
    static void apiSend(VxEngine* engine, const char* channel, const uint8_t* data, size_t size,
                        VxReplyCallback reply, void* user);
    static void apiSetHandler(VxEngine* engine, const char* channel, VxMessageCallback handler, void* user);
    static void apiRespond(VxEngine* engine, VxResponse* response, const uint8_t* data, size_t size);
    static uint64_t apiTextureAcquire(VxEngine* engine, int64_t textureId, VxPixelBuffer* out);
    static void apiTextureRelease(VxEngine* engine, uint64_t lease);

    void deliverToHost(const QString& channel, const QByteArray& message, VxReplyCallback reply, void* user);
    void deliverToApp(const QString& channel, const QByteArray& message, BinaryMessenger::ReplyHandler onReply);

    VxEngineApi _api{};
    std::unique_ptr<HostMessenger> _hostMessenger;
    QHash<QString, BinaryMessenger::MessageHandler> _hostHandlers;
    QHash<QString, AppHandler> _appHandlers;
    // Shared: a bridge may outlive the engine when both go at the end.
    std::shared_ptr<TextureRegistry> _textures = std::make_shared<TextureRegistry>();
};

}  // namespace engine
