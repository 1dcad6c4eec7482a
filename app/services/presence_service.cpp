/*
 * Keeps the signed-in user's presence entry at status/{uid} in the realtime database, and forwards
 * usage events to analytics. markOnlineWhileConnected hooks the database's connection event and
 * the auth state changes. Each reconnect or new sign-in then runs setUserStatus(true) detached,
 * and the returned handles keep those hooks registered. Every coroutine catches and logs its
 * failures at debug level instead of passing them on.
 */
#include "app/services/presence_service.h"

#include "app/services/analytics_service.h"
#include "app/services/auth_service.h"
#include "app/services/service_unavailable.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "plugins/realtime_database/client/firebase_database.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;
using plugins::realtime_database::FirebaseDatabase;
using plugins::realtime_database::ServerValue;

namespace {
Q_LOGGING_CATEGORY(lcPresence, "vornix.presence")
}  // namespace

namespace {
QVariantMap statusEntry(const char* state) {
    // last_changed is the server timestamp placeholder, so the database stamps its own clock, not
    // the device's.
    return {{u"state"_s, QString::fromLatin1(state)}, {u"last_changed"_s, ServerValue::timestamp()}};
}
}  // namespace

QCoro::Task<> PresenceService::logEvent(QString name, QVariantMap parameters) {
    try {
        // A failure here or from the analytics call lands in the catch below and is only logged.
        requireHost("the analytics service is not connected");
        co_await AnalyticsService::analytics().logEvent(name, parameters);
        qCDebug(lcPresence).noquote() << u"Analytics: Logged event "_s + name + u" with "_s +
                                             AnalyticsService::describe(parameters);
    } catch (...) {
        qCDebug(lcPresence).noquote() << u"Analytics error: "_s + kit::Error::current().text();
    }
}

PresenceService::OnlineMark PresenceService::markOnlineWhileConnected() {
    OnlineMark mark;
    // detach runs the update without awaiting it; setUserStatus already swallows its own failures.
    mark.connected = FirebaseDatabase::instance().onConnected([] { kit::detach(setUserStatus(true)); });
    // Shared by every copy of the auth callback, so the last seen uid persists between calls.
    auto marked = std::make_shared<QString>();  // whom the last sign-in marked
    mark.signedIn = AuthService::auth().authStateChanges([marked](const std::optional<plugins::auth::User>& user) {
        const QString uid = user ? user->uid : QString();
        // exchange stores the new uid and returns the old one. A repeated report of the same user,
        // or a sign-out, writes nothing, but sign-out still resets the stored uid, so signing back
        // in as "u1" writes again.
        if (uid == std::exchange(*marked, uid) || uid.isEmpty()) return;
        kit::detach(setUserStatus(true));
    });
    return mark;
}

QCoro::Task<> PresenceService::setUserStatus(bool online) {
    try {
        const auto user = AuthService::getUser();
        if (!user) co_return;
        requireHost("the realtime database is not connected");
        const QString uid = user->uid;
        const auto status = FirebaseDatabase::instance().ref(u"status/"_s + uid);
        if (online) {
            // Registered anew each time, so a dropped connection always ends in "offline".
            const QVariantMap offline = statusEntry("offline");
            const QVariantMap online = statusEntry("online");
            // The disconnect write is registered before online is written, so the entry never
            // reads online without a pending offline write.
            co_await status.onDisconnect().set(offline);
            co_await status.set(online);
            qCDebug(lcPresence).noquote() << u"Presence: User "_s + uid + u" marked online"_s;
        } else {
            const QVariantMap offline = statusEntry("offline");
            co_await status.set(offline);
            qCDebug(lcPresence).noquote() << u"Presence: User "_s + uid + u" marked offline"_s;
        }
    } catch (...) {
        qCDebug(lcPresence).noquote() << u"Presence error: "_s + kit::Error::current().text();
    }
}
