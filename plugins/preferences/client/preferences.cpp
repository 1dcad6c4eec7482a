/*
 * The application side of the preference store. Each static method packs its key, and its value
 * for writes, into an argument map. It sends that map as one method call on a channel built fresh
 * on the app messenger, then awaits the host's answer. Nothing is cached here, so every read
 * reflects whatever the host holds at that moment.
 */
#include "plugins/preferences/client/preferences.h"

#include "engine/method_channel.h"
#include "plugins/preferences/protocol.h"

namespace plugins::preferences {

namespace {
// Returned by value and rebuilt on every call, so no channel object is kept between operations.
engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

// Built outside the coroutines: g++ 12 cannot take a braced list inside a coroutine body.
QVariantMap keyArgs(const QString& key) { return {{kKeyArg, key}}; }
QVariantMap setArgs(const QString& key, const QVariant& value) { return {{kKeyArg, key}, {kValueArg, value}}; }
}  // namespace

// Passes on the host's answer unchanged, so the value keeps whatever type the host decoded it to.
QCoro::Task<QVariant> Preferences::get(QString key) {
    const QVariant args = keyArgs(key);
    co_return co_await channel().invoke(kGet, args);
}

QCoro::Task<> Preferences::set(QString key, QVariant value) {
    const QVariant args = setArgs(key, value);
    // The answer is awaited only so that failures from the host surface here; its content is
    // dropped.
    co_await channel().invoke(kSet, args);
}

QCoro::Task<> Preferences::remove(QString key) {
    const QVariant args = keyArgs(key);
    co_await channel().invoke(kRemove, args);
}

QCoro::Task<QVariantMap> Preferences::getAll() {
    // getAll sends no arguments. An answer that is not a map turns into an empty map through
    // toMap().
    co_return (co_await channel().invoke(kGetAll)).toMap();
}

}  // namespace plugins::preferences
