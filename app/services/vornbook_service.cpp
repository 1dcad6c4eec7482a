/*
 * Opens the notebook web app for the signed-in member and keeps its hand-off token ready. open()
 * reuses a fresh token from the shared VornBookTokenCache or fetches one from the authCustomToken
 * function. It then builds the hand-off URL on the configured host, launches it, and reports
 * through toasts. prefetchToken() fills the same cache in the background, guarded by the cache's
 * in-flight flag, and only after learnAvailability() has set g_offered. Each host lookup first
 * clears g_offered and sets it only when a host is found.
 */
#include "app/services/vornbook_service.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/services/auth_service.h"
#include "app/services/function_service.h"
#include "app/services/toast_service.h"
#include "kit/async/alive.h"
#include "kit/async/clock.h"
#include "kit/async/error.h"
#include "kit/router/router.h"
#include "plugins/firebase_core/client/firebase_core_client.h"
#include "plugins/url_launcher/client/url_launcher.h"

#include <QLoggingCategory>
#include <QWidget>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcVornBook, "vornix.vornbook")

namespace {
// The signed-in member's id, or empty for a guest or nobody.
QString memberId() {
    // A signed-in anonymous user counts as no member, just like no user.
    const auto user = AuthService::getUser();
    return user && !user->isAnonymous ? user->uid : QString();
}

// A missing or null result becomes nullopt, not an empty string, so the cache records that no
// token came.
std::optional<QString> tokenText(const QVariant& data) {
    if (!data.isValid() || data.isNull()) return std::nullopt;
    return data.toString();
}
}  // namespace

VornBookTokenCache& VornBookService::cache() {
    static VornBookTokenCache c;
    return c;
}

namespace {
// Set by learnAvailability() and notebookHost(); false from the start of each lookup until a host
// is found.
bool g_offered = false;

QString noHostText() { return u"No notebook address is configured."_s; }

// The notebook's address as the deployment settings name it; empty when they name none.
QCoro::Task<QString> configuredHost() {
    const auto app = co_await plugins::firebase_core::Firebase::initializeApp();
    co_return app.options.value(u"notebookHost"_s).toString().trimmed();
}
}  // namespace

bool VornBookService::isOffered() { return g_offered; }

// Every failure, including a thrown lookup, leaves g_offered false and is only logged.
QCoro::Task<> VornBookService::learnAvailability() {
    g_offered = false;
    // A deployment without a notebook is the usual case, not an error: asked without throwing.
    try {
        const QString host = co_await configuredHost();
        g_offered = !host.isEmpty();
        if (!g_offered) qCDebug(lcVornBook).noquote() << u"VornBook is not offered: "_s + noHostText();
    } catch (...) {
        qCDebug(lcVornBook).noquote() << "VornBook is not offered: " + kit::Error::current().text();
    }
}

QCoro::Task<QUrl> VornBookService::notebookHost() {
    g_offered = false;
    const QString host = co_await configuredHost();
    if (host.isEmpty()) throw kit::ErrorException({u"failed-precondition"_s, noHostText()});
    g_offered = true;
    co_return QUrl(host.contains(u"://"_s) ? host : u"https://"_s + host);
}

QCoro::Task<> VornBookService::open(QWidget* context) {
    auto alive = kit::alive(context);
    const QString uid = memberId();
    // Guests get an info toast and, while context is still alive, are sent to the sign-in route.
    if (uid.isEmpty()) {
        ToastService::show(context, dashboardText(context, u"you_need_to_have_an_account"), std::nullopt, ToastType::info);
        if (alive)
            if (auto* router = kit::Router::of(context)) router->push(u"/auth"_s);
        co_return;
    }
    try {
        std::optional<QString> token = cache().freshToken(uid, kit::clock().nowMs());
        if (!token) {
            ToastService::show(context, dashboardText(context, u"please_wait"), std::nullopt, ToastType::info);
            const auto result = co_await FunctionService::callFunction(u"authCustomToken"_s);
            token = tokenText(result.data);
            // A nullopt token is stored too. freshToken() never returns it, so the next open
            // fetches again; this one hands off with an empty token.
            cache().store(uid, token, kit::clock().nowMs());
        }
        const QUrl url = VornBookTokenCache::handOffUrl(co_await notebookHost(), token.value_or(QString()));
        // A refused or failed launch throws and is reported below, never as a success.
        const QString address = url.toString(QUrl::FullyEncoded);
        co_await plugins::url_launcher::UrlLauncher::launch(address);
        if (alive)
            ToastService::show(context, u"Opening VornBook in your browser. Please check your browser to continue."_s,
                               std::nullopt, ToastType::success);
    } catch (...) {
        const QString error = kit::Error::current().text();
        qCDebug(lcVornBook).noquote() << "Error opening VornBook: " + error;
        if (alive) ToastService::show(context, u"Failed to open VornBook: "_s + error, std::nullopt, ToastType::error);
    }
}

// Skips guests, deployments without a notebook, a still-fresh token and a fetch already running.
QCoro::Task<> VornBookService::prefetchToken() {
    const QString uid = memberId();
    if (uid.isEmpty() || !isOffered()) co_return;
    if (cache().freshToken(uid, kit::clock().nowMs())) co_return;
    if (cache().fetchInFlight()) co_return;
    cache().setFetchInFlight(true);
    try {
        const auto result = co_await FunctionService::callFunction(u"authCustomToken"_s);
        // Kept only for the account it was fetched for, and only while that account is signed in.
        if (memberId() == uid) cache().store(uid, tokenText(result.data), kit::clock().nowMs());
    } catch (...) {
        qCDebug(lcVornBook).noquote() << "Failed to prefetch VornBook auth token: " + kit::Error::current().text();
    }
    // Reached after success and after the swallowed error alike, so a failed fetch never leaves
    // the flag stuck on.
    cache().setFetchInFlight(false);
}
