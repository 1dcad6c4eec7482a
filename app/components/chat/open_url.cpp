/*
 * Checks a link's scheme and target before handing it to the url_launcher plugin, and reports
 * through a bool whether the launch went ahead.
 */
#include "components/chat/open_url.h"

#include "kit/async/error.h"
#include "kit/async/task.h"
#include "plugins/url_launcher/client/url_launcher.h"

#include <QLoggingCategory>
#include <QUrl>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOpenUrl, "vornix.open_url")

bool isOpenableUrl(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == u"mailto"_s) return !parsed.path().isEmpty();
    return (scheme == u"http"_s || scheme == u"https"_s) && !parsed.host().isEmpty();
}

QCoro::Task<bool> openUrlAsync(QString url) {
    if (!isOpenableUrl(url)) {
        qCDebug(lcOpenUrl).noquote() << "Refused to open a link that is not http, https or mailto";
        co_return false;
    }
    const QString trimmed = url.trimmed();
    try {
        // If the platform cannot open the link, the result is false without a log entry. An
        // exception from either call is logged and also gives false.
        if (!co_await plugins::url_launcher::UrlLauncher::canLaunch(trimmed)) co_return false;
        co_await plugins::url_launcher::UrlLauncher::launch(trimmed);
        co_return true;
    } catch (...) {
        qCDebug(lcOpenUrl).noquote() << "Could not open link: " << kit::Error::current().text();
    }
    co_return false;
}

void openUrl(const QString& url) {
    // The lambda takes the address by value, so the detached coroutine keeps its own copy after
    // openUrl returns.
    auto job = [](QString u) -> QCoro::Task<> { co_await openUrlAsync(u); };
    kit::detach(job(url));
}
