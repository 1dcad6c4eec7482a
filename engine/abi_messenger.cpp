/*
 * Bridges Qt byte arrays to an engine's C function table. Outgoing sends box the reply callback on
 * the heap, and the static onReply trampoline frees it. Incoming channel handlers live as Entry
 * records whose address the engine hands back to onMessage. Textures are leased through an
 * optional tail of the table. An alive flag, cleared in the destructor, lets leases that outlive
 * the messenger skip the release call.
 */
#include "engine/abi_messenger.h"

#include <cstddef>

namespace engine {

AbiMessenger::AbiMessenger(const VxEngineApi* api) : _api(api) {}

AbiMessenger::~AbiMessenger() {
    *_alive = false;
    // Unregister every channel so the engine can no longer call onMessage with an Entry freed
    // along with _handlers.
    for (const auto& [channel, entry] : _handlers) _api->set_handler(_api->engine, channel.c_str(), nullptr, nullptr);
}

void AbiMessenger::send(const QString& channel, const QByteArray& message, ReplyHandler onReply) {
    const QByteArray name = channel.toUtf8();
    // Ours to allocate, ours to free: onReply deletes it.
    auto* box = new ReplyHandler(std::move(onReply));
    _api->send(_api->engine, name.constData(), reinterpret_cast<const uint8_t*>(message.constData()),
               size_t(message.size()), &AbiMessenger::onReply, box);
}

void AbiMessenger::onReply(const uint8_t* data, size_t size, void* user) {
    std::unique_ptr<ReplyHandler> box(static_cast<ReplyHandler*>(user));
    // Null data becomes an empty array; an empty handler is skipped but its box is still freed.
    if (*box) (*box)(data ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) : QByteArray());
}

void AbiMessenger::setMessageHandler(const QString& channel, MessageHandler handler) {
    const std::string name = channel.toStdString();
    if (!handler) {
        _api->set_handler(_api->engine, name.c_str(), nullptr, nullptr);
        _handlers.erase(name);
        return;
    }
    // The owner pointer lets the static onMessage reach _api.
    auto entry = std::make_unique<Entry>(Entry{this, std::move(handler)});
    _api->set_handler(_api->engine, name.c_str(), &AbiMessenger::onMessage, entry.get());
    _handlers[name] = std::move(entry);  // the old entry goes only after the engine forgot it
}

void AbiMessenger::onMessage(const uint8_t* data, size_t size, VxResponse* response, void* user) {
    auto* entry = static_cast<Entry*>(user);
    const VxEngineApi* api = entry->owner->_api;
    const QByteArray message = data ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) : QByteArray();
    auto reply = makeOnceReply([api, response](const QByteArray& bytes) {
        api->respond(api->engine, response, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    });
    // Copy: the handler may replace itself while it runs.
    MessageHandler handler = entry->handler;
    handler(message, reply);
}

}  // namespace engine

namespace engine {

std::optional<TextureLease> AbiMessenger::acquireTexture(qint64 textureId) {
    // An older engine hands over a shorter table, without textures.
    if (_api->struct_size < offsetof(VxEngineApi, texture_release) + sizeof(_api->texture_release) ||
        !_api->texture_acquire || !_api->texture_release)
        return std::nullopt;
    VxPixelBuffer buffer{};
    const uint64_t lease = _api->texture_acquire(_api->engine, textureId, &buffer);
    // A zero lease means nothing was acquired, so there is nothing to release.
    if (lease == 0) return std::nullopt;
    TextureLease out;
    out.pixels = buffer.pixels;
    out.width = buffer.width;
    out.height = buffer.height;
    out.bytesPerLine = buffer.bytes_per_line;
    out.serial = buffer.serial;
    // A null pointer with a custom deleter: the release runs once, when the last copy of hold is
    // dropped.
    out.hold = std::shared_ptr<void>(nullptr, [api = _api, alive = _alive, lease](void*) {
        if (*alive) api->texture_release(api->engine, lease);
    });
    return out;
}

}  // namespace engine
