/*
 * Gives the application two ways to run a named backend function over the plugin's method channel.
 * call sends {name, data} as "call" and awaits whichever comes first: the host's answer or a
 * single-shot timer set to the options' timeout. It then turns an error answer into an exception.
 * stream sends "stream", then listens on the event channel named by the returned streamId and
 * feeds each event to the caller's callbacks. All of that state lives in a State that only the
 * CallableStream handle holds strongly; every callback holds a weak pointer, so nothing is
 * delivered once the handle is gone.
 */
#include "plugins/cloud_functions/client/firebase_functions.h"

#include "plugins/cloud_functions/protocol.h"

#include <QCoroSignal>
#include <QObject>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace plugins::cloud_functions {
namespace {

// One answer or the time-out, whichever comes first.
class PendingCall : public QObject {
    Q_OBJECT
public:
    std::optional<engine::MethodResponse> response;
    bool timedOut = false;
Q_SIGNALS:
    void settled();
};

engine::PlatformException deadline() {
    return engine::PlatformException(u"deadline-exceeded"_s, u"The function did not answer in time."_s);
}

}  // namespace

QCoro::Task<HttpsCallableResult> HttpsCallable::call(QVariant data) const {
    // Shared so that the reply callback can hold only a weak pointer: a reply arriving after the
    // coroutine and its pending object are gone finds nothing to lock and is dropped.
    auto pending = std::make_shared<PendingCall>();
    const QVariantMap args{{u"name"_s, _name}, {u"data"_s, data}};
    const QString name = _name;
    std::weak_ptr<PendingCall> weak = pending;
    engine::MethodChannel(_messenger, QString::fromLatin1(kChannel))
        .invokeMethod(u"call"_s, args, [weak](const engine::MethodResponse& r) {
            auto p = weak.lock();
            if (!p || p->response || p->timedOut) return;
            p->response = r;
            Q_EMIT p->settled();
        });
    // The pending object is the timer's context, so the timer is discarded with it. With the
    // default 70000 ms, a host that answers after 70 s has already lost, and its late reply sees
    // timedOut and returns.
    QTimer::singleShot(_options.timeout, pending.get(), [p = pending.get()] {
        if (p->response) return;
        p->timedOut = true;
        Q_EMIT p->settled();
    });
    PendingCall* const waiting = pending.get();
    co_await qCoro(waiting, &PendingCall::settled);
    // The time-out is checked first, because response stays empty when the timer won.
    if (pending->timedOut) throw deadline();
    const engine::MethodResponse& r = *pending->response;
    // An Error reply keeps the host's code, message and details; a NotImplemented reply becomes a
    // missing-plugin exception for this channel and the "call" method.
    if (r.kind == engine::MethodResponse::Kind::Error) throw engine::PlatformException(r.code, r.message, r.details);
    if (r.kind == engine::MethodResponse::Kind::NotImplemented)
        throw engine::MissingPluginException(QString::fromLatin1(kChannel), u"call"_s);
    co_return HttpsCallableResult{r.value};
}

struct CallableStream::State {
    bool active = true;
    engine::EventSubscription subscription;
    std::unique_ptr<QTimer> timer;
    std::function<void(const StreamEvent&)> onEvent;
    std::function<void(const engine::StreamError&)> onError;
    std::function<void()> onDone;

    // Ends the stream once: the active flag drops repeats, so a deadline after the end, or an end
    // after an error, calls nothing more. The timer and subscription are stopped before the
    // callback runs; an error goes to onError, while a normal end goes to onDone.
    void finish(const std::optional<engine::StreamError>& error) {
        if (!active) return;
        active = false;
        if (timer) timer->stop();
        subscription.cancel();
        if (error) {
            if (onError) onError(*error);
        } else if (onDone) {
            onDone();
        }
    }
};

// The stream this handle held is cancelled before the other's state is taken, so no stream stays
// live without a handle; the moved-from handle is left empty.
CallableStream& CallableStream::operator=(CallableStream&& other) noexcept {
    if (this != &other) {
        cancel();
        _state = std::move(other._state);
    }
    return *this;
}

CallableStream::~CallableStream() { cancel(); }

// Unlike finish, cancelling calls neither onError nor onDone; an empty or moved-from handle has no
// state and returns at once.
void CallableStream::cancel() {
    if (!_state) return;
    _state->active = false;
    if (_state->timer) _state->timer->stop();
    _state->subscription.cancel();
}

bool CallableStream::isActive() const { return _state && _state->active; }

CallableStream HttpsCallable::stream(QVariant data, std::function<void(const StreamEvent&)> onEvent,
                                     std::function<void(const engine::StreamError&)> onError,
                                     std::function<void()> onDone) const {
    auto state = std::make_shared<CallableStream::State>();
    state->onEvent = std::move(onEvent);
    state->onError = std::move(onError);
    state->onDone = std::move(onDone);
    // The deadline timer is armed before the request and is stopped only by finish, so it bounds
    // the whole stream, not just the first reply. A stream still open when the timeout runs out
    // ends with deadline-exceeded through onError.
    state->timer = std::make_unique<QTimer>();
    state->timer->setSingleShot(true);
    std::weak_ptr<CallableStream::State> weak = state;
    QObject::connect(state->timer.get(), &QTimer::timeout, [weak] {
        if (auto s = weak.lock()) s->finish(engine::StreamError{u"deadline-exceeded"_s, u"The function did not answer in time."_s, {}});
    });
    state->timer->start(_options.timeout);
    engine::BinaryMessenger* messenger = _messenger;
    const QVariantMap args{{u"name"_s, _name}, {u"data"_s, data}};
    engine::MethodChannel(messenger, QString::fromLatin1(kChannel))
        .invokeMethod(u"stream"_s, args, [weak, messenger](const engine::MethodResponse& r) {
            auto s = weak.lock();
            // A reply that comes after cancel or the deadline is ignored, so no subscription is
            // opened for a stream that has already ended.
            if (!s || !s->active) return;
            // A NotImplemented reply carries no code of its own, so it is reported as
            // "not-implemented".
            if (r.kind != engine::MethodResponse::Kind::Success)
                return s->finish(engine::StreamError{r.kind == engine::MethodResponse::Kind::Error ? r.code : u"not-implemented"_s,
                                                     r.message, r.details});
            const QString channel = QString::fromLatin1(kStreamChannelPrefix) + r.value.toMap().value(u"streamId"_s).toString();
            s->subscription = engine::EventChannel(messenger, channel)
                                  .listen(
                                      {},
                                      [weak](const QVariant& event) {
                                          auto st = weak.lock();
                                          if (!st || !st->active) return;
                                          const QVariantMap m = event.toMap();
                                          StreamEvent e;
                                          // Only the type "result" marks the result; any other
                                          // type, a missing one included, counts as a chunk.
                                          e.kind = m.value(u"type"_s).toString() == u"result"_s ? StreamEvent::Kind::Result
                                                                                                 : StreamEvent::Kind::Chunk;
                                          e.data = m.value(u"data"_s);
                                          if (st->onEvent) st->onEvent(e);
                                      },
                                      [weak](const engine::StreamError& error) {
                                          if (auto st = weak.lock()) st->finish(error);
                                      },
                                      [weak] {
                                          if (auto st = weak.lock()) st->finish(std::nullopt);
                                      });
        });
    return CallableStream(state);
}

}  // namespace plugins::cloud_functions

#include "firebase_functions.moc"
