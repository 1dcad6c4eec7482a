/*
 * Streams events over a channel by a listen and cancel method-call handshake followed by raw event
 * messages. setStreamHandler answers those calls on the producer side and gives onListen an
 * EventSink that sends each event as an envelope, with an empty message as the end marker. listen
 * installs the consumer's event handler, sends listen, and returns an EventSubscription whose
 * cancel or destruction removes the handler and sends cancel.
 */
#include "engine/event_channel.h"

using namespace Qt::StringLiterals;

namespace engine {

struct EventSink::State {
    BinaryMessenger* messenger = nullptr;
    QString channel;
    const StandardCodec* codec = nullptr;
    bool active = true;
};

void EventSink::success(const QVariant& event) const {
    if (!isActive()) return;
    QByteArray bytes;
    // An event the codec cannot encode is sent as a codec-error envelope instead.
    try {
        bytes = envelope::encodeSuccess(*_state->codec, event);
    } catch (const CodecError& e) {
        bytes = envelope::encodeError(*_state->codec, u"codec-error"_s, QString::fromUtf8(e.what()), {});
    }
    _state->messenger->send(_state->channel, bytes);
}

void EventSink::error(const QString& code, const QString& message, const QVariant& details) const {
    if (!isActive()) return;
    _state->messenger->send(_state->channel, envelope::encodeError(*_state->codec, code, message, details));
}

void EventSink::endOfStream() const {
    if (!isActive()) return;
    // Cleared before sending, so later calls on any copy of the sink do nothing.
    _state->active = false;
    // An empty message is the end marker that listen's handler treats as done.
    _state->messenger->send(_state->channel, QByteArray());
}

bool EventSink::isActive() const { return _state && _state->active; }

struct EventSubscription::State {
    BinaryMessenger* messenger = nullptr;
    QString channel;
    const StandardCodec* codec = nullptr;
    QVariant arguments;
    bool active = true;
    void cancel() {
        if (!active) return;
        // Marked inactive first so a later cancel or the destructor sends nothing, and the handler
        // is removed before cancel is sent so no late event reaches the callbacks.
        active = false;
        messenger->setMessageHandler(channel, {});
        MethodChannel(messenger, channel, codec).invokeMethod(u"cancel"_s, arguments, {});
    }
};

EventSubscription::EventSubscription(EventSubscription&& other) noexcept : _state(std::move(other._state)) {}
EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept {
    if (this != &other) {
        // The subscription being replaced is cancelled first, stopping its stream and removing its
        // handler.
        cancel();
        _state = std::move(other._state);
    }
    return *this;
}
EventSubscription::~EventSubscription() { cancel(); }
void EventSubscription::cancel() {
    if (_state) _state->cancel();
}
bool EventSubscription::isActive() const { return _state && _state->active; }

EventChannel::EventChannel(BinaryMessenger* messenger, QString name, const StandardCodec* codec)
    : _messenger(messenger), _name(std::move(name)), _codec(codec) {}

void EventChannel::setStreamHandler(StreamHandler handler) const {
    if (!handler.onListen) {
        _messenger->setMessageHandler(_name, {});
        return;
    }
    // Holds the sink state of the latest listen, shared by every copy of the handler so a new
    // listen or a cancel can reach it.
    auto current = std::make_shared<std::shared_ptr<EventSink::State>>();
    auto shared = std::make_shared<StreamHandler>(std::move(handler));
    BinaryMessenger* messenger = _messenger;
    const QString name = _name;
    const StandardCodec* codec = _codec;
    MethodChannel(messenger, name, codec).setMethodCallHandler(
        [=](const MethodCall& call, const MethodResult& result) {
            if (call.method == u"listen"_s) {
                // A repeated listen ends the previous stream first, calling onCancel with the new
                // call's arguments.
                if (*current && (*current)->active) {
                    (*current)->active = false;
                    if (shared->onCancel) shared->onCancel(call.arguments);
                }
                auto state = std::make_shared<EventSink::State>();
                state->messenger = messenger;
                state->channel = name;
                state->codec = codec;
                *current = state;
                EventSink sink;
                sink._state = state;
                // When onListen returns an error, the sink made for it is switched off, so nothing
                // it sends reaches the channel.
                if (auto err = shared->onListen(call.arguments, sink)) {
                    state->active = false;
                    result.error(err->code, err->message, err->details);
                } else {
                    result.success();
                }
            } else if (call.method == u"cancel"_s) {
                if (*current && (*current)->active) {
                    (*current)->active = false;
                    if (shared->onCancel) shared->onCancel(call.arguments);
                    result.success();
                } else {
                    // Cancel with no live stream is answered as an error.
                    result.error(u"error"_s, u"No active stream to cancel"_s);
                }
            } else {
                result.notImplemented();
            }
        });
}

EventSubscription EventChannel::listen(const QVariant& arguments, std::function<void(const QVariant&)> onEvent,
                                       std::function<void(const StreamError&)> onError,
                                       std::function<void()> onDone) const {
    auto state = std::make_shared<EventSubscription::State>();
    state->messenger = _messenger;
    state->channel = _name;
    state->codec = _codec;
    state->arguments = arguments;
    // The callbacks hold only a weak pointer, so once the subscription and everything that moved
    // from it is gone, they do nothing.
    std::weak_ptr<EventSubscription::State> weak = state;
    const StandardCodec* codec = _codec;
    _messenger->setMessageHandler(_name, [weak, codec, onEvent, onError, onDone](const QByteArray& message,
                                                                                  BinaryMessenger::Reply reply) {
        // Each event message is acknowledged at once with an empty answer, before any check.
        reply(QByteArray());
        auto s = weak.lock();
        if (!s || !s->active) return;
        // The end marker removes this handler and runs onDone.
        if (message.isEmpty()) {
            s->active = false;
            s->messenger->setMessageHandler(s->channel, {});
            if (onDone) onDone();
            return;
        }
        const MethodResponse r = envelope::decodeResponse(*codec, message);
        if (r.kind == MethodResponse::Kind::Success) {
            if (onEvent) onEvent(r.value);
        } else if (onError) {
            onError({r.code, r.message, r.details});
        }
    });
    MethodChannel(_messenger, _name, _codec)
        .invokeMethod(u"listen"_s, arguments, [weak, onError](const MethodResponse& r) {
            auto s = weak.lock();
            if (!s || !s->active) return;
            if (r.kind == MethodResponse::Kind::Success) return;
            if (onError) {
                if (r.kind == MethodResponse::Kind::Error)
                    onError({r.code, r.message, r.details});
                else
                    onError({u"not-implemented"_s, u"No stream handler on channel "_s + s->channel, {}});
            }
        });
    EventSubscription subscription;
    subscription._state = state;
    return subscription;
}

}  // namespace engine
