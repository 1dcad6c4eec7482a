/*
 * Push-messaging client. The constructor subscribes two event channels that decode each event into
 * a RemoteMessage and emit it as a signal. The request methods each invoke one method on the
 * messaging channel through call() and unpack its reply. instance() keeps one lazily created
 * client parented to the application.
 */
#include "plugins/messaging/client/firebase_messaging.h"

#include "plugins/messaging/protocol.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace plugins::messaging {

RemoteMessage RemoteMessage::fromMap(const QVariantMap& m) {
    RemoteMessage r;
    r.messageId = m.value(u"messageId"_s).toString();
    r.from = m.value(u"from"_s).toString();
    // A missing sentTime reads as 0 and so becomes the epoch in UTC.
    r.sentTime = QDateTime::fromMSecsSinceEpoch(m.value(u"sentTime"_s).toLongLong(), Qt::UTC);
    r.data = m.value(u"data"_s).toMap();
    // The notification is set only when the key is present; an empty map still yields one with an
    // empty title and body.
    if (m.contains(u"notification"_s)) {
        const QVariantMap n = m.value(u"notification"_s).toMap();
        r.notification = RemoteNotification{n.value(u"title"_s).toString(), n.value(u"body"_s).toString()};
    }
    return r;
}

FirebaseMessaging::FirebaseMessaging(engine::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent), _messenger(messenger) {
    // The callbacks hold a guarded pointer and drop events once this object is destroyed.
    QPointer<FirebaseMessaging> self = this;
    _onMessage = engine::EventChannel(_messenger, QString::fromLatin1(kOnMessageChannel)).listen({}, [self](const QVariant& e) {
        if (self) Q_EMIT self->messageReceived(RemoteMessage::fromMap(e.toMap()));
    });
    _onOpened = engine::EventChannel(_messenger, QString::fromLatin1(kOnMessageOpenedAppChannel)).listen({}, [self](const QVariant& e) {
        if (self) Q_EMIT self->messageOpenedApp(RemoteMessage::fromMap(e.toMap()));
    });
}

FirebaseMessaging* FirebaseMessaging::instance() {
    // A guarded pointer: if the client is deleted, the next call creates a new one.
    static QPointer<FirebaseMessaging> messaging;
    if (!messaging) messaging = new FirebaseMessaging(engine::appMessenger(), QCoreApplication::instance());
    return messaging;
}

QCoro::Task<QVariant> FirebaseMessaging::call(QString method, QVariantMap args) {
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    co_return co_await channel.invoke(method, args);
}

QCoro::Task<AuthorizationStatus> FirebaseMessaging::requestPermission() {
    const QString s = (co_await call(u"requestPermission"_s)).toMap().value(u"authorizationStatus"_s).toString();
    if (s == u"authorized"_s) co_return AuthorizationStatus::Authorized;
    if (s == u"denied"_s) co_return AuthorizationStatus::Denied;
    if (s == u"provisional"_s) co_return AuthorizationStatus::Provisional;
    // Any other status, or a missing one, maps to NotDetermined.
    co_return AuthorizationStatus::NotDetermined;
}

QCoro::Task<QString> FirebaseMessaging::getToken() { co_return (co_await call(u"getToken"_s)).toString(); }

QCoro::Task<> FirebaseMessaging::deleteToken() { co_await call(u"deleteToken"_s); }

QCoro::Task<> FirebaseMessaging::subscribeToTopic(QString topic) {
    const QVariantMap args{{u"topic"_s, topic}};
    co_await call(u"subscribeToTopic"_s, args);
}

QCoro::Task<> FirebaseMessaging::unsubscribeFromTopic(QString topic) {
    const QVariantMap args{{u"topic"_s, topic}};
    co_await call(u"unsubscribeFromTopic"_s, args);
}

QCoro::Task<std::optional<RemoteMessage>> FirebaseMessaging::getInitialMessage() {
    const QVariant v = co_await call(u"getInitialMessage"_s);
    // A null or missing reply means there is no launching message.
    if (v.isNull() || !v.isValid()) co_return std::nullopt;
    co_return RemoteMessage::fromMap(v.toMap());
}

}  // namespace plugins::messaging
