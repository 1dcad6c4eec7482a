#include "plugins/url_launcher/client/url_launcher.h"

#include "engine/method_channel.h"
#include "plugins/url_launcher/protocol.h"

namespace plugins::url_launcher {

namespace {
engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}
// Built outside the coroutines: g++ 12 cannot take a braced list inside a coroutine body.
QVariantMap urlArgs(const QString& url) { return {{kUrlArg, url}}; }
}  // namespace

QCoro::Task<bool> UrlLauncher::canLaunch(QString url) {
    const QVariant args = urlArgs(url);
    co_return (co_await channel().invoke(kCanLaunch, args)).toBool();
}

QCoro::Task<> UrlLauncher::launch(QString url) {
    const QVariant args = urlArgs(url);
    co_await channel().invoke(kLaunch, args);
}

}  // namespace plugins::url_launcher
