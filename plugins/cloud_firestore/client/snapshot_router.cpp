/*
 * Routes live snapshots from the host to the application's callbacks. listen stores a callback
 * under a fresh id and asks the host, over the method channel, to start it. The host then sends
 * events on a separate snapshot channel, and dispatch matches each event to its listener by id. A
 * listener ends through remove, which also tells the host, or through fail, which drops it and
 * reports one error. ensureHandler rebinds to the current app messenger whenever its generation
 * changes, discarding listeners that belonged to the old one.
 */
#include "plugins/cloud_firestore/client/snapshot_router.h"

#include "engine/method_channel.h"
#include "plugins/cloud_firestore/client/listener_registration.h"
#include "plugins/cloud_firestore/protocol.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace plugins::cloud_firestore {

namespace {
// A fresh channel object is built on each call, on whatever app messenger is current then.
engine::MethodChannel channel() { return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel), &codec()); }
}  // namespace

SnapshotRouter& SnapshotRouter::instance() {
    static SnapshotRouter router;
    return router;
}

void SnapshotRouter::ensureHandler() {
    engine::BinaryMessenger* messenger = engine::appMessenger();
    const quint64 generation = engine::appMessengerGeneration();
    // An unchanged generation means the handler is already installed on this messenger, so nothing
    // is redone.
    if (generation == _generation) return;
    _generation = generation;
    _messenger = messenger;
    _listeners.clear();  // listeners of an earlier messenger can no longer hear anything
    if (!messenger) return;
    messenger->setMessageHandler(QString::fromLatin1(kSnapshotChannel), [this](const QByteArray& message, engine::BinaryMessenger::Reply reply) {
        // The host gets its empty reply at once; the event is handled only after that.
        reply(QByteArray());
        dispatch(message);
    });
}

qint64 SnapshotRouter::listen(QVariantMap arguments, OnSnapshot onSnapshot, OnError onError) {
    ensureHandler();
    const qint64 id = _next++;
    _listeners[id] = Listener{std::move(onSnapshot), std::move(onError)};
    if (!_messenger) {
        // Reported from the event loop, like every other outcome of a listener.
        QTimer::singleShot(0, [this, id] { fail(id, FirestoreException(kUnavailable, u"The document database is not connected"_s)); });
        return id;
    }
    arguments.insert(kIdKey, id);
    channel().invokeMethod(kListen, arguments, [this, id](const engine::MethodResponse& r) {
        // A successful listen answer carries nothing for the listener, because the snapshots
        // arrive later on the snapshot channel.
        if (r.kind == engine::MethodResponse::Kind::Success) return;
        fail(id, r.kind == engine::MethodResponse::Kind::Error
                     ? FirestoreException(r.code, r.message)
                     : FirestoreException(kUnavailable, u"The document database does not answer"_s));
    });
    return id;
}

void SnapshotRouter::remove(qint64 id) {
    // erase returns 0 for an unknown or already-ended id, so the host hears at most one unlisten
    // per id.
    if (_listeners.erase(id) == 0) return;
    if (_messenger) channel().invokeMethod(kUnlisten, QVariantMap{{kIdKey, id}}, {});
}

void SnapshotRouter::fail(qint64 id, const FirestoreException& error) {
    auto it = _listeners.find(id);
    if (it == _listeners.end()) return;
    // The callback is copied and its entry erased before the call, so the error handler may listen
    // or remove again without meeting a stale entry.
    const OnError onError = it->second.onError;
    _listeners.erase(it);
    if (onError) onError(error);
}

void SnapshotRouter::dispatch(const QByteArray& message) {
    const engine::MethodResponse r = engine::envelope::decodeResponse(codec(), message);
    // Events that do not decode as a success envelope are dropped.
    if (r.kind != engine::MethodResponse::Kind::Success) return;
    const QVariantMap event = r.value.toMap();
    const qint64 id = event.value(kIdKey).toLongLong();
    auto it = _listeners.find(id);
    if (it == _listeners.end()) return;  // removed meanwhile: nothing more reaches it
    if (event.contains(kErrorKey)) {
        const QVariantMap error = event.value(kErrorKey).toMap();
        fail(id, FirestoreException(error.value(kCodeKey).toString(), error.value(kMessageKey).toString()));
        return;
    }
    const OnSnapshot onSnapshot = it->second.onSnapshot;  // the callback may remove its own listener
    onSnapshot(event.value(kSnapshotKey));
}

// This registration first releases its own listener and then takes over the other's id. The source
// is left at 0, so a later remove on it does nothing.
ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept {
    if (this != &other) {
        remove();
        _id = other._id;
        other._id = 0;
    }
    return *this;
}

void ListenerRegistration::remove() {
    // Id 0 means no listener, since the router hands out ids starting at 1.
    if (_id == 0) return;
    SnapshotRouter::instance().remove(_id);
    _id = 0;
}

bool ListenerRegistration::isActive() const { return _id != 0 && SnapshotRouter::instance().isActive(_id); }

}  // namespace plugins::cloud_firestore
