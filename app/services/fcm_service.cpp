/*
 * Connects the push-messaging client to the application's navigation. Each remote message becomes
 * a PushMessage, which either shows an in-app banner over the root navigator's overlay or pushes
 * the conversation's location onto the router. The router and navigator key come from
 * setNavigation when a router was given, else from the application's root ones. The client lives
 * in file-level pointers and is rebuilt whenever the host messenger changes. initialize asks for
 * permission, connects the arrival and tap signals once per client, then hands the launch message
 * to the cold-start path; it, getToken and the topic calls log failures instead of passing them
 * on.
 */
#include "services/fcm_service.h"

#include "app/components/notifications/foreground_notification_banner.h"
#include "app/services/service_unavailable.h"
#include "kit/async/clock.h"
#include "kit/async/error.h"
#include "kit/router/navigator_key.h"
#include "kit/router/root_navigator.h"
#include "kit/router/router.h"
#include "utils/app_links.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPush, "vornix.push")

namespace {

// Target chosen by setNavigation; while set is false, the lookups below fall back to the
// application's root router and key.
struct Navigation {
    QPointer<kit::Router> router;
    kit::NavigatorKey* rootKey = nullptr;
    bool set = false;
};

Navigation& navigation() {
    static Navigation n;
    return n;
}

// When set is true but that router has been destroyed, the QPointer yields null and there is no
// fallback to the root router.
kit::Router* pushRouter() {
    Navigation& n = navigation();
    return n.set ? n.router.data() : kit::rootRouter();
}

kit::NavigatorKey* pushRootKey() {
    Navigation& n = navigation();
    return n.set ? n.rootKey : &kit::rootNavigatorKey();
}

// A missing key and a key holding a null value both give nullopt, so callers can tell them from an
// empty string; any other value goes through QVariant::toString.
std::optional<QString> dataValue(const PushMessage& message, const QString& key) {
    const QVariant v = message.data.value(key);
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
}

QString dataText(const PushMessage& message, const QString& key) { return dataValue(message, key).value_or(QString()); }

// Pushes rather than replaces, so the conversation lands above the current page; with no router
// nothing happens.
void openConversation(const QString& threadId, const QString& chatId) {
    if (kit::Router* r = pushRouter()) r->push(threadLocation(threadId, chatId));
}

// The start page hands over to the application by replacing the location; a conversation pushed
// before that would be wiped. Opens it now when the application is already shown, else as soon as it is.
void openOnceInApplication(const QString& threadId, const QString& chatId) {
    kit::Router* r = pushRouter();
    if (!r) return;
    // Matches "/app" itself and any path or query below it, such as "/app/x" or "/app?y", but not
    // "/apply".
    const auto inApplication = [](const QString& location) {
        return location == u"/app"_s || location.startsWith(u"/app/"_s) || location.startsWith(u"/app?"_s);
    };
    if (inApplication(r->location())) {
        openConversation(threadId, chatId);
        return;
    }
    // The connection handle is shared with its own lambda so the lambda can disconnect itself on
    // the first in-application location; later location changes no longer open the conversation.
    // Its context is the router, so it also ends with the router.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(r, &kit::Router::locationChanged, r,
                                   [connection, inApplication, threadId, chatId](const QString& location) {
                                       if (!inApplication(location)) return;
                                       QObject::disconnect(*connection);
                                       openConversation(threadId, chatId);
                                   });
}

}  // namespace

// A null router clears set, sending both lookups back to the root router and key even when rootKey
// is non-null.
void FCMService::setNavigation(kit::Router* router, kit::NavigatorKey* rootKey) {
    Navigation& n = navigation();
    n.router = router;
    n.rootKey = rootKey;
    n.set = router != nullptr;
}

namespace {
// The current client and the messenger it was built for; messaging() compares the latter with the
// live messenger to detect a new host connection.
plugins::messaging::FirebaseMessaging* g_messaging = nullptr;
engine::BinaryMessenger* g_messagingMessenger = nullptr;
}  // namespace

plugins::messaging::FirebaseMessaging& FCMService::messaging() {
    engine::BinaryMessenger* messenger = engine::appMessenger();
    if (!g_messaging || g_messagingMessenger != messenger) {
        // A client of an earlier connection cannot even say goodbye over it: it is left alone.
        // Not parented to the application either, so nothing deletes it after its connection is gone.
        g_messaging = new plugins::messaging::FirebaseMessaging(messenger);
        g_messagingMessenger = messenger;
    }
    return *g_messaging;
}

// Deletes only the current client; the next messaging() call builds a new one for whatever
// messenger is then live.
void FCMService::releaseClient() {
    delete g_messaging;
    g_messaging = nullptr;
    g_messagingMessenger = nullptr;
}

// Title and body stay nullopt when the message has no notification part, which lets
// handleForegroundMessage fall back to the data keys.
PushMessage FCMService::fromRemoteMessage(const plugins::messaging::RemoteMessage& message) {
    PushMessage m;
    if (message.notification) {
        m.notificationTitle = message.notification->title;
        m.notificationBody = message.notification->body;
    }
    m.data = message.data;
    return m;
}

QCoro::Task<> FCMService::initialize() {
    try {
        // A failure here or in any step below is logged by the outer catch, and initialize then
        // completes without doing more.
        requireHost("the messaging service is not connected");
        plugins::messaging::FirebaseMessaging* client = &messaging();
        // The QPointer turns null if the client is deleted, for example by releaseClient, during
        // the permission await, so the client is not used after that.
        QPointer<plugins::messaging::FirebaseMessaging> alive = client;
        try {
            // A refused or unsupported permission request is only logged; listening and the launch
            // message still go ahead.
            co_await client->requestPermission();
        } catch (...) {
            qCDebug(lcPush).noquote() << u"FCM permission request not available on this platform/build: "_s +
                                             kit::Error::current().text();
        }
        if (!alive) co_return;
        // The listeners live as long as the client; a second initialize finds them in place.
        static QPointer<plugins::messaging::FirebaseMessaging> listening;
        // The static pointer remembers which client got the listeners: a new client after a host
        // change gets its own, and a deleted client compares as null.
        if (listening != client) {
            listening = client;
            QObject::connect(client, &plugins::messaging::FirebaseMessaging::messageReceived, client,
                             [](const plugins::messaging::RemoteMessage& m) { handleForegroundMessage(fromRemoteMessage(m)); });
            QObject::connect(client, &plugins::messaging::FirebaseMessaging::messageOpenedApp, client,
                             [](const plugins::messaging::RemoteMessage& m) { handleNotificationTap(fromRemoteMessage(m)); });
        }
        // The launch message, if there is one, goes to the delayed cold-start path; later messages
        // arrive through the signals connected above.
        const std::optional<plugins::messaging::RemoteMessage> initial = co_await client->getInitialMessage();
        if (initial) handleColdStartMessage(fromRemoteMessage(*initial));
    } catch (...) {
        qCDebug(lcPush).noquote() << u"Error initializing FCM Service: "_s + kit::Error::current().text();
    }
}

// An empty token is treated as none, like any failure, so callers see either a non-empty token or
// nullopt.
QCoro::Task<std::optional<QString>> FCMService::getToken() {
    try {
        requireHost("the messaging service is not connected");
        const QString token = co_await messaging().getToken();
        if (!token.isEmpty()) co_return token;
    } catch (...) {
        qCDebug(lcPush).noquote() << u"FCMService.getToken error: "_s + kit::Error::current().text();
    }
    co_return std::nullopt;
}

// The topic is taken by value because the coroutine keeps using it after suspending, when a
// caller's reference could be gone.
QCoro::Task<> FCMService::subscribeTo(QString topic) {
    try {
        requireHost("the messaging service is not connected");
        co_await messaging().subscribeToTopic(topic);
    } catch (...) {
        qCDebug(lcPush).noquote() << u"FCMService.subscribeTo error: "_s + kit::Error::current().text();
    }
}

QCoro::Task<> FCMService::unsubscribeFrom(QString topic) {
    try {
        requireHost("the messaging service is not connected");
        co_await messaging().unsubscribeFromTopic(topic);
    } catch (...) {
        qCDebug(lcPush).noquote() << u"FCMService.unsubscribeFrom error: "_s + kit::Error::current().text();
    }
}

void FCMService::showForegroundNotification(const QString& title, const QString& body, const QString& threadId,
                                            const QString& chatId, const QString& mediaUrl) {
    // Without a navigator behind the key there is no overlay to host the banner, so the call is
    // logged and dropped.
    kit::NavigatorKey* key = pushRootKey();
    kit::Overlay* overlay = key && key->navigator() ? key->overlay() : nullptr;
    if (!overlay) {
        qCDebug(lcPush).noquote() << u"FCM Overlay Error: rootNavigatorKey context is null."_s;
        return;
    }
    // Tapping the banner opens its conversation; the second callback does nothing.
    ForegroundNotificationBanner* banner = ForegroundNotificationBanner::showIn(
        overlay, title, body, mediaUrl,
        [threadId, chatId] {
            qCDebug(lcPush).noquote() << u"Notification tapped!"_s;
            openConversation(threadId, chatId);
        },
        [] {});
    // Once its conversation is open (by this tap, or any other way) the banner leaves: it lies over the
    // conversation's app bar, and a second tap would open another copy of it.
    if (kit::Router* r = pushRouter()) {
        // The connection's context is the banner, so it ends when the banner is destroyed; the
        // QPointer check covers the banner being gone before that.
        QPointer<ForegroundNotificationBanner> card(banner);
        QObject::connect(r, &kit::Router::locationChanged, banner, [card, threadId](const QString& location) {
            if (card && isViewingThread(location, threadId)) card->leave();
        });
    }
}

void FCMService::handleForegroundMessage(const PushMessage& message) {
    // The notification part wins over the data keys.
    const QString title =
        message.notificationTitle.value_or(dataValue(message, u"title"_s).value_or(u"Vornix Alert"_s));
    // Body falls back to the "body" data key and then to an empty string, while title ends at a
    // fixed default. Example: no notification part and data {"title":"Hi"} gives title "Hi" and
    // body "".
    const QString body = message.notificationBody.value_or(dataText(message, u"body"_s));
    const QString threadId = dataText(message, u"threadId"_s);
    const QString chatId = dataText(message, u"chatId"_s);
    const QString mediaUrl = dataText(message, u"mediaUrl"_s);

    if (!threadId.isEmpty()) {
        bool viewing = false;
        // If the route cannot be read, viewing stays false and the banner is shown anyway.
        try {
            const kit::Router* r = pushRouter();
            if (!r) throw std::runtime_error("no router");
            viewing = isViewingThread(r->location(), threadId);
        } catch (const std::exception& e) {
            qCDebug(lcPush).noquote() << u"Error checking current route for FCM: "_s + QString::fromUtf8(e.what());
        }
        if (viewing) {
            qCDebug(lcPush).noquote() << u"User is currently viewing thread "_s + threadId +
                                             u", skipping foreground in-app banner."_s;
            return;
        }
    }
    // A message that names no conversation never shows a banner.
    if (threadId.isEmpty()) return;
    showForegroundNotification(title, body, threadId, chatId, mediaUrl);
}

void FCMService::handleNotificationTap(const PushMessage& message) {
    const QString threadId = dataText(message, u"threadId"_s);
    // Without threadId a tap opens nothing; chatId may be empty and is passed on as it is.
    if (threadId.isEmpty()) return;
    openConversation(threadId, dataText(message, u"chatId"_s));
}

void FCMService::handleColdStartMessage(const PushMessage& message) {
    const QString threadId = dataText(message, u"threadId"_s);
    const QString chatId = dataText(message, u"chatId"_s);
    // The timer holds copies of both ids, and the threadId check runs only when it fires, so a
    // launch message with no conversation just waits out the delay and does nothing.
    kit::clock().startTimer(kColdStartDelayMs, [threadId, chatId] {
        if (!threadId.isEmpty()) openOnceInApplication(threadId, chatId);
    });
}
