// Named channels carrying byte messages between the application and the host's bridges.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace engine {

class TextureRegistry;

// A picture of a texture the host shares (a video's frame), read where it lies: rows of 32-bit
// premultiplied ARGB words. The pixels stay valid and unchanged while `hold` (or a copy of it) lives.
struct TextureLease {
    const uchar* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    quint64 serial = 0;  // grows with every picture the texture gets
    std::shared_ptr<void> hold;
};

class BinaryMessenger {
public:
    // Receives the answer to a sent message; an empty array means nobody answered (no handler, or
    // the method is not implemented).
    using ReplyHandler = std::function<void(const QByteArray& reply)>;
    // Given to a message handler: call it once with the answer. Dropping it unanswered answers empty,
    // so a sender never waits for ever.
    using Reply = std::function<void(const QByteArray& reply)>;
    using MessageHandler = std::function<void(const QByteArray& message, Reply reply)>;

    virtual ~BinaryMessenger() = default;
    virtual void send(const QString& channel, const QByteArray& message, ReplyHandler onReply = {}) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const QString& channel, MessageHandler handler) = 0;

    // The host's side: where bridges share pictures in place (none when the messenger has no engine).
    virtual std::shared_ptr<TextureRegistry> textures() { return nullptr; }
    // The application's side: the newest picture of a shared texture (none when there is none).
    virtual std::optional<TextureLease> acquireTexture(qint64 textureId) {
        Q_UNUSED(textureId);
        return std::nullopt;
    }
};

// Wraps `deliver` so that it runs at most once, and runs with an empty answer if every copy is
// dropped without answering.
BinaryMessenger::Reply makeOnceReply(std::function<void(const QByteArray&)> deliver);

// The messenger through which the application's plugin clients talk to the host. Set once by the
// application's entry (or a test fixture).
BinaryMessenger* appMessenger();
void setAppMessenger(BinaryMessenger* messenger);
// Counts the calls of setAppMessenger: a client that keeps state per messenger compares this, not the
// address, since a later messenger may be made where an earlier one was.
quint64 appMessengerGeneration();

}  // namespace engine
