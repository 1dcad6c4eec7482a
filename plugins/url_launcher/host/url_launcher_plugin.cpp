/*
 * Serves the link-opening channel on the host. For each canLaunch or launch call, refusalFor
 * checks the url argument. It lets through only valid http and https links that have a host, and
 * mailto links. canLaunch answers that check as a boolean. launch reports a refusal as an error,
 * and otherwise hands the parsed link to the opener, which is QDesktopServices::openUrl unless a
 * test supplies another.
 */
#include "plugins/url_launcher/host/url_launcher_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/url_launcher/protocol.h"

#include <QDesktopServices>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace plugins::url_launcher {

namespace {
Q_LOGGING_CATEGORY(lcUrlLauncher, "vornix.url_launcher")
}  // namespace

std::optional<UrlLauncherPlugin::Refusal> UrlLauncherPlugin::refusalFor(const QString& text, QUrl* parsed) {
    // StrictMode makes text that tolerant parsing would repair count as invalid.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) return Refusal{QString(kInvalidUrl), u"The link is not a valid URL"_s};
    const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
    if (scheme.isEmpty())
        return Refusal{QString(kRefusedScheme), u"Only http, https and mailto links are opened; this link has no scheme"_s};
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return Refusal{QString(kRefusedScheme), u"Only http, https and mailto links are opened, not "_s + scheme + u":"_s};
    // mailto links need no host: "mailto:a@b" parses with the address as its path.
    if (scheme != u"mailto" && url.host().isEmpty())
        return Refusal{QString(kInvalidUrl), u"The web link has no host"_s};
    // The parsed URL is handed out only when the link passes, so the caller opens exactly what was
    // checked.
    if (parsed) *parsed = url;
    return std::nullopt;
}

void UrlLauncherPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    registerWithRegistrar(registrar, [](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

void UrlLauncherPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar, Opener opener) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([opener = std::move(opener)](const engine::MethodCall& call,
                                                            const engine::MethodResult& result) {
            // Other methods are answered before the argument is read.
            if (call.method != kCanLaunch && call.method != kLaunch) {
                result.notImplemented();
                return;
            }
            const QString text = call.arguments.toMap().value(kUrlArg).toString();
            QUrl url;
            if (const auto refusal = refusalFor(text, &url)) {
                // The link itself is not logged: it may carry a token in its query.
                qCWarning(lcUrlLauncher).noquote() << "UrlLauncher: refused a link:" << refusal->message;
                // canLaunch reports a refusal as false rather than an error. launch passes the
                // refusal's code and message back to the caller.
                if (call.method == kCanLaunch)
                    result.success(false);
                else
                    result.error(refusal->code, refusal->message);
                return;
            }
            if (call.method == kCanLaunch) {
                result.success(true);
                return;
            }
            // A false from the opener becomes a launch-failed error. Only the scheme is logged,
            // never the link.
            if (!opener(url)) {
                qCWarning(lcUrlLauncher).noquote() << "UrlLauncher: no application opened a" << url.scheme() << "link";
                result.error(kLaunchFailed, u"No application could open the link"_s);
                return;
            }
            // Only the host is logged; mailto links have none and show as "mail".
            qCDebug(lcUrlLauncher).noquote() << "UrlLauncher: opened a" << url.scheme() << "link on"
                                             << (url.host().isEmpty() ? u"mail"_s : url.host());
            result.success();
        });
}

}  // namespace plugins::url_launcher
