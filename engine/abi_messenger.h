// The application's side of the engine boundary: a BinaryMessenger over the C interface.
#pragma once

#include "engine/binary_messenger.h"
#include "engine/vx_abi.h"

#include <memory>
#include <unordered_map>

namespace engine {

class AbiMessenger final : public BinaryMessenger {
public:
    explicit AbiMessenger(const VxEngineApi* api);
    ~AbiMessenger() override;
    void send(const QString& channel, const QByteArray& message, ReplyHandler onReply = {}) override;
    void setMessageHandler(const QString& channel, MessageHandler handler) override;
    std::optional<TextureLease> acquireTexture(qint64 textureId) override;

private:
    struct Entry {
        AbiMessenger* owner;
        MessageHandler handler;
    };
    static void onMessage(const uint8_t* data, size_t size, VxResponse* response, void* user);
    static void onReply(const uint8_t* data, size_t size, void* user);

    const VxEngineApi* _api;
    // Leases still held when this messenger goes are not given back through it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::unordered_map<std::string, std::unique_ptr<Entry>> _handlers;
};

}  // namespace engine
