// The application's push-messaging client. Messages that arrive while the window is active come as
// messageReceived; a desktop notification the user clicks comes as messageOpenedApp. Both streams
// are listened to from construction on, so create the client once the App messenger is set.
#pragma once

#include "engine/event_channel.h"
#include "plugins/messaging/client/remote_message.h"

#include <QCoroTask>
#include <QObject>

namespace plugins::messaging {

enum class AuthorizationStatus { NotDetermined, Authorized, Denied, Provisional };

class FirebaseMessaging : public QObject {
    Q_OBJECT
public:
    explicit FirebaseMessaging(engine::BinaryMessenger* messenger = engine::appMessenger(), QObject* parent = nullptr);
    static FirebaseMessaging* instance();

    QCoro::Task<AuthorizationStatus> requestPermission();
    QCoro::Task<QString> getToken();
    QCoro::Task<> deleteToken();
    QCoro::Task<> subscribeToTopic(QString topic);
    QCoro::Task<> unsubscribeFromTopic(QString topic);
    // The message whose notification launched the application, once; none afterwards.
    QCoro::Task<std::optional<RemoteMessage>> getInitialMessage();

Q_SIGNALS:
    void messageReceived(const plugins::messaging::RemoteMessage& message);   // onMessage
    void messageOpenedApp(const plugins::messaging::RemoteMessage& message);  // onMessageOpenedApp

private:
    QCoro::Task<QVariant> call(QString method, QVariantMap args = {});
    engine::BinaryMessenger* _messenger;
    engine::EventSubscription _onMessage;
    engine::EventSubscription _onOpened;
};

}  // namespace plugins::messaging
