/*
 * Wraps the default callable-functions instance so that every call first reads the stored session
 * id and merges it into the payload. payloadWithSession is the pure merge step; callFunction
 * awaits the session lookup, builds the payload and awaits the call, letting any error reach the
 * caller.
 */
#include "app/services/function_service.h"

#include "app/services/auth_service.h"
#include "app/services/service_unavailable.h"

using namespace Qt::StringLiterals;

plugins::cloud_functions::FirebaseFunctions FunctionService::functions() {
    return plugins::cloud_functions::FirebaseFunctions::instance();
}

// Example: json {"a":1} with session "s1" gives {"a":1,"session":"s1"}; json {"session":"x"} keeps
// "x"; no json and no session give an empty map.
QVariantMap FunctionService::payloadWithSession(const std::optional<QVariantMap>& json,
                                                const std::optional<QString>& sessionId) {
    QVariantMap payload;
    if (json) payload.insert(*json);
    // A caller's own "session" (ending another sign-in session) stays as given.
    if (sessionId && !payload.contains(u"session"_s)) payload.insert(u"session"_s, *sessionId);
    return payload;
}

QCoro::Task<plugins::cloud_functions::HttpsCallableResult> FunctionService::callFunction(QString name,
                                                                                         std::optional<QVariantMap> json) {
    requireHost("the backend functions are not connected");
    const std::optional<QString> sessionId = co_await AuthService::storedSessionId();
    const QVariantMap payload = payloadWithSession(json, sessionId);
    co_return co_await functions().httpsCallable(name).call(payload);
}
