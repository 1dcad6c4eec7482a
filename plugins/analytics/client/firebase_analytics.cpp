/*
 * Sends analytics calls to the host over the protocol's channel, building a channel on the stored
 * messenger for each call. The login, sign-up and screen-view helpers each build their parameters
 * and go through logEvent.
 */
#include "plugins/analytics/client/firebase_analytics.h"

#include "engine/method_channel.h"
#include "plugins/analytics/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::analytics {

QCoro::Task<> FirebaseAnalytics::logEvent(QString name, QVariantMap parameters) const {
    QVariantMap args{{u"name"_s, name}};
    // The parameters key is left out when there are none, because the protocol makes it optional.
    if (!parameters.isEmpty()) args.insert(u"parameters"_s, parameters);
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    co_await channel.invoke(u"logEvent"_s, args);
}

QCoro::Task<> FirebaseAnalytics::logLogin(QString loginMethod) const {
    const QVariantMap params{{u"method"_s, loginMethod}};
    co_await logEvent(u"login"_s, params);
}

QCoro::Task<> FirebaseAnalytics::logSignUp(QString signUpMethod) const {
    const QVariantMap params{{u"method"_s, signUpMethod}};
    co_await logEvent(u"sign_up"_s, params);
}

QCoro::Task<> FirebaseAnalytics::logScreenView(QString screenName, QString screenClass) const {
    QVariantMap params{{u"screen_name"_s, screenName}};
    // screen_class is sent only when it is given.
    if (!screenClass.isEmpty()) params.insert(u"screen_class"_s, screenClass);
    co_await logEvent(u"screen_view"_s, params);
}

QCoro::Task<> FirebaseAnalytics::setUserId(QString userId) const {
    // An empty id is sent as a null value rather than as empty text.
    const QVariantMap args{{u"userId"_s, userId.isEmpty() ? QVariant() : QVariant(userId)}};
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    co_await channel.invoke(u"setUserId"_s, args);
}

}  // namespace plugins::analytics
