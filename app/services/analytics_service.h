// Usage events sent to the analytics service. Nothing here ever fails its caller: a failure is logged
// with its fixed text and dropped.
#pragma once

#include "plugins/analytics/client/firebase_analytics.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

class AnalyticsService {
public:
    static plugins::analytics::FirebaseAnalytics analytics();

    static QCoro::Task<> logEvent(QString name, std::optional<QVariantMap> parameters = std::nullopt);
    // The standard login and sign-up events, carrying the method.
    static QCoro::Task<> logLogin(QString method);
    static QCoro::Task<> logSignUp(QString method);
    // A screen view reported by the router; not awaited by anyone.
    static void logScreenView(const QString& screenName);

    // Parameters as the log lines show them: "{key: value, ...}", "null" when none were given.
    static QString describe(const std::optional<QVariantMap>& parameters);
};
