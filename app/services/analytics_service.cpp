/*
 * Sends usage events to the analytics plugin and writes a debug line for each outcome. Each call
 * checks the host connection inside a catch-all, then awaits the plugin, so any failure becomes a
 * log line with the current error's text instead of reaching the caller. describe and valueText
 * turn parameters into text for those lines, recursing into nested maps and lists. logScreenView
 * runs its work detached, so its caller never waits.
 */
#include "app/services/analytics_service.h"

#include "app/services/service_unavailable.h"
#include "kit/async/error.h"
#include "kit/async/task.h"

#include <QLoggingCategory>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcAnalytics, "vornix.analytics")
}  // namespace

namespace {

// An invalid or null value prints "null", a map is printed by describe in braces, and a list
// prints in brackets with each element recursed. Anything else goes through toString. For example,
// a map {a: [1, null]} prints "{a: [1, null]}".
QString valueText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return u"null"_s;
    if (v.typeId() == QMetaType::QVariantMap) return AnalyticsService::describe(v.toMap());
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& e : v.toList()) parts << valueText(e);
        return u'[' + parts.join(u", "_s) + u']';
    }
    return v.toString();
}

// Called only from the catch blocks below, where a failure is being handled.
QString failureText() { return kit::Error::current().text(); }

}  // namespace

plugins::analytics::FirebaseAnalytics AnalyticsService::analytics() { return plugins::analytics::FirebaseAnalytics::instance(); }

QString AnalyticsService::describe(const std::optional<QVariantMap>& parameters) {
    if (!parameters) return u"null"_s;
    QStringList parts;
    // QVariantMap is ordered by key, so the text lists keys alphabetically: {b: 1, a: 2} prints as
    // "{a: 2, b: 1}".
    for (auto it = parameters->cbegin(); it != parameters->cend(); ++it) parts << it.key() + u": "_s + valueText(it.value());
    return u'{' + parts.join(u", "_s) + u'}';
}

QCoro::Task<> AnalyticsService::logEvent(QString name, std::optional<QVariantMap> parameters) {
    try {
        requireHost("the analytics service is not connected");
        // The plugin gets an empty map when no parameters were given, while the log line still
        // shows "null", because describe gets the original optional.
        const QVariantMap values = parameters.value_or(QVariantMap());
        co_await analytics().logEvent(name, values);
        // The success line is written only after the plugin's call has returned.
        qCDebug(lcAnalytics).noquote() << u"[Analytics] Event Logged: "_s + name + u" with params: "_s + describe(parameters);
    } catch (...) {
        qCDebug(lcAnalytics).noquote() << u"[Analytics] Error logging event "_s + name + u": "_s + failureText();
    }
}

QCoro::Task<> AnalyticsService::logLogin(QString method) {
    try {
        requireHost("the analytics service is not connected");
        co_await analytics().logLogin(method);
        qCDebug(lcAnalytics).noquote() << u"[Analytics] Login Logged via: "_s + method;
    } catch (...) {
        qCDebug(lcAnalytics).noquote() << u"[Analytics] Error logging login: "_s + failureText();
    }
}

QCoro::Task<> AnalyticsService::logSignUp(QString method) {
    try {
        requireHost("the analytics service is not connected");
        co_await analytics().logSignUp(method);
        qCDebug(lcAnalytics).noquote() << u"[Analytics] SignUp Logged via: "_s + method;
    } catch (...) {
        qCDebug(lcAnalytics).noquote() << u"[Analytics] Error logging signup: "_s + failureText();
    }
}

void AnalyticsService::logScreenView(const QString& screenName) {
    // The name is a parameter of the coroutine lambda, not a capture. Parameters are copied into
    // the coroutine frame, while the captures of this temporary lambda would be gone once it has
    // been called.
    kit::detach([](QString name) -> QCoro::Task<> {
        try {
            requireHost("the analytics service is not connected");
            co_await analytics().logScreenView(name);
        } catch (...) {
            qCDebug(lcAnalytics).noquote() << u"[Analytics] Error logging screen view "_s + name + u": "_s + failureText();
        }
    }(screenName));
}
