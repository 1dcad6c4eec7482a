#include "plugins/preferences/client/preferences.h"

#include "engine/method_channel.h"
#include "plugins/preferences/protocol.h"

namespace plugins::preferences {

namespace {
engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

// Built outside the coroutines: g++ 12 cannot take a braced list inside a coroutine body.
QVariantMap keyArgs(const QString& key) { return {{kKeyArg, key}}; }
QVariantMap setArgs(const QString& key, const QVariant& value) { return {{kKeyArg, key}, {kValueArg, value}}; }
}  // namespace

QCoro::Task<QVariant> Preferences::get(QString key) {
    co_return co_await channel().invoke(kGet, keyArgs(key));
}

QCoro::Task<> Preferences::set(QString key, QVariant value) {
    co_await channel().invoke(kSet, setArgs(key, value));
}

QCoro::Task<> Preferences::remove(QString key) {
    co_await channel().invoke(kRemove, keyArgs(key));
}

QCoro::Task<QVariantMap> Preferences::getAll() {
    co_return (co_await channel().invoke(kGetAll)).toMap();
}

}  // namespace plugins::preferences
