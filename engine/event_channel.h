// Event channels: the application listens with arguments and receives events, errors and an end.
// On the wire: "listen"/"cancel" are method calls on the channel; events travel back on the same
// channel name as success or error envelopes, and an empty message ends the stream.
#pragma once

#include "engine/method_channel.h"

#include <QPointer>

namespace engine {

// Host side: where a stream handler sends its events. Copies share one sink; after end-of-stream or
// cancel nothing more is sent.
class EventSink {
public:
    void success(const QVariant& event) const;
    void error(const QString& code, const QString& message = {}, const QVariant& details = {}) const;
    void endOfStream() const;
    bool isActive() const;

private:
    friend class EventChannel;
    struct State;
    std::shared_ptr<State> _state;
};

struct StreamError {
    QString code;
    QString message;
    QVariant details;
};

// Client side: the listener's handle. Destroying or cancelling it stops delivery at once and tells the
// host to cancel.
class EventSubscription {
public:
    EventSubscription() = default;
    EventSubscription(EventSubscription&& other) noexcept;
    EventSubscription& operator=(EventSubscription&& other) noexcept;
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;
    ~EventSubscription();
    void cancel();
    bool isActive() const;

private:
    friend class EventChannel;
    struct State;
    std::shared_ptr<State> _state;
};

class EventChannel {
public:
    struct StreamHandler {
        // Returning an error refuses the listen; the client sees it as a stream error.
        std::function<std::optional<StreamError>(const QVariant& arguments, const EventSink& sink)> onListen;
        std::function<void(const QVariant& arguments)> onCancel;
    };

    EventChannel(BinaryMessenger* messenger, QString name, const StandardCodec* codec = &StandardCodec::standard());
    const QString& name() const { return _name; }

    // Host side. One listener at a time per channel: a new listen cancels the previous one.
    void setStreamHandler(StreamHandler handler) const;

    // Client side. One subscription at a time per channel name.
    [[nodiscard]] EventSubscription listen(const QVariant& arguments, std::function<void(const QVariant&)> onEvent,
                                           std::function<void(const StreamError&)> onError = {},
                                           std::function<void()> onDone = {}) const;

private:
    BinaryMessenger* _messenger;
    QString _name;
    const StandardCodec* _codec;
};

}  // namespace engine
