// The backend's callable functions, called with the device's sign-in session: every call made here
// carries the stored session id as "session" unless the caller gives its own.
#pragma once

#include "plugins/cloud_functions/client/firebase_functions.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

class FunctionService {
public:
    // The default functions instance.
    static plugins::cloud_functions::FirebaseFunctions functions();

    // Calls the function with json (when given) plus "session". Failures reach the caller unchanged;
    // nothing is retried.
    static QCoro::Task<plugins::cloud_functions::HttpsCallableResult> callFunction(
        QString name, std::optional<QVariantMap> json = std::nullopt);

    // The payload callFunction sends for json when sessionId is the stored id (none when absent).
    static QVariantMap payloadWithSession(const std::optional<QVariantMap>& json, const std::optional<QString>& sessionId);
};
