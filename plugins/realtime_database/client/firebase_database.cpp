/*
 * The application's client for the realtime database. References and their on-disconnect handles
 * each hold only a messenger and a path. Every operation becomes one method call on the database
 * channel, with the path and, for writes, the value in an argument map. Connection state arrives
 * separately, as events on the connected channel. References are plain values: child() derives a
 * new path without contacting the host.
 */
#include "plugins/realtime_database/client/firebase_database.h"

#include "engine/method_channel.h"
#include "plugins/realtime_database/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::realtime_database {
namespace {
// Builds the channel on the caller's messenger each time, so references made on different
// messengers reach different hosts. The answer comes back unchanged.
QCoro::Task<QVariant> call(engine::BinaryMessenger* messenger, QString method, QVariantMap args) {
    const engine::MethodChannel channel(messenger, QString::fromLatin1(kChannel));
    co_return co_await channel.invoke(method, args);
}
}  // namespace

// The callback runs only for events that convert to true; any other event is ignored. Listening
// stops when the returned subscription ends.
engine::EventSubscription FirebaseDatabase::onConnected(std::function<void()> onConnected) const {
    return engine::EventChannel(_messenger, QString::fromLatin1(kConnectedChannel))
        .listen({}, [onConnected = std::move(onConnected)](const QVariant& connected) {
            if (connected.toBool()) onConnected();
        });
}

// The host swaps this map for its own time when the write is applied, wherever it sits inside a
// value.
QVariantMap ServerValue::timestamp() { return {{u".sv"_s, u"timestamp"_s}}; }

DatabaseReference DatabaseReference::child(const QString& relative) const {
    // Joins with one slash and does no further cleanup. For example, ref("status").child("u1")
    // gives "status/u1", and ref().child("status") gives plain "status".
    return DatabaseReference(_messenger, _path.isEmpty() ? relative : _path + u'/' + relative);
}

QCoro::Task<> DatabaseReference::set(QVariant value) const {
    const QVariantMap args{{u"path"_s, _path}, {u"value"_s, value}};
    co_await call(_messenger, u"set"_s, args);
}
// The host treats the map as children to write under the path, not as a replacement for the whole
// node.
QCoro::Task<> DatabaseReference::update(QVariantMap value) const {
    const QVariantMap args{{u"path"_s, _path}, {u"value"_s, value}};
    co_await call(_messenger, u"update"_s, args);
}
QCoro::Task<> DatabaseReference::remove() const {
    const QVariantMap args{{u"path"_s, _path}};
    co_await call(_messenger, u"remove"_s, args);
}
QCoro::Task<QVariant> DatabaseReference::get() const {
    const QVariantMap args{{u"path"_s, _path}};
    co_return co_await call(_messenger, u"get"_s, args);
}

// Uses the same path and argument shape as the plain write, but under its own method name. The
// host only records it here and applies it when this connection ends.
QCoro::Task<> OnDisconnect::set(QVariant value) const {
    const QVariantMap args{{u"path"_s, _path}, {u"value"_s, value}};
    co_await call(_messenger, u"onDisconnectSet"_s, args);
}
QCoro::Task<> OnDisconnect::update(QVariantMap value) const {
    const QVariantMap args{{u"path"_s, _path}, {u"value"_s, value}};
    co_await call(_messenger, u"onDisconnectUpdate"_s, args);
}
QCoro::Task<> OnDisconnect::remove() const {
    const QVariantMap args{{u"path"_s, _path}};
    co_await call(_messenger, u"onDisconnectRemove"_s, args);
}
// Sends only the path, so the host drops whatever on-disconnect writes this connection registered
// there.
QCoro::Task<> OnDisconnect::cancel() const {
    const QVariantMap args{{u"path"_s, _path}};
    co_await call(_messenger, u"onDisconnectCancel"_s, args);
}

}  // namespace plugins::realtime_database
