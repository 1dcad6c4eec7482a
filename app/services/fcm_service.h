// Push messaging: permission, a banner for a message that arrives while the application is in front,
// the conversation of a tapped notification, the device token and topics.
#pragma once

#include "plugins/messaging/client/firebase_messaging.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kit {
class NavigatorKey;
class Router;
}  // namespace kit

// One push message as the application reads it: the notification part (when the message has one)
// and the data keys "threadId", "chatId", "mediaUrl", "title", "body".
struct PushMessage {
    std::optional<QString> notificationTitle;
    std::optional<QString> notificationBody;
    QVariantMap data;
};

class FCMService {
public:
    static constexpr int kColdStartDelayMs = 1200;

    // The messaging client of the application (made afresh when the host connection changes).
    static plugins::messaging::FirebaseMessaging& messaging();
    // Lets the client go while the host connection it talks over still stands (before shutdown).
    static void releaseClient();

    // Asks for notification permission, then follows arriving and tapped messages and opens the one
    // that launched the application. Failures are logged; a second call does not listen twice.
    static QCoro::Task<> initialize();

    // The device's push token, or none when it cannot be had.
    static QCoro::Task<std::optional<QString>> getToken();
    // Topic subscriptions of this device (the dashboard uses the user's id); failures are logged.
    static QCoro::Task<> subscribeTo(QString topic);
    static QCoro::Task<> unsubscribeFrom(QString topic);

    static PushMessage fromRemoteMessage(const plugins::messaging::RemoteMessage& message);

    // Shows the in-app banner; a tap on it opens the conversation at the message. Without a root
    // window yet, nothing is shown.
    static void showForegroundNotification(const QString& title, const QString& body, const QString& threadId,
                                           const QString& chatId, const QString& mediaUrl = {});

    // A message that arrived while the application is in front: a banner, unless that conversation is
    // on screen or the message names none.
    static void handleForegroundMessage(const PushMessage& message);
    // A notification the user tapped: its conversation, at the message.
    static void handleNotificationTap(const PushMessage& message);
    // The notification that launched the application: opened 1200 ms after start, and never before the
    // start page has moved on into the application, so that its routing cannot wipe the conversation.
    static void handleColdStartMessage(const PushMessage& message);

    // The router and root navigator the service navigates and shows banners in (the application's own
    // unless set; tests set theirs).
    static void setNavigation(kit::Router* router, kit::NavigatorKey* rootKey);
};
