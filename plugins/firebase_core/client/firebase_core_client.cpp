/*
 * Application side of set-up: a channel factory and two calls. initializeApp returns the default
 * app's name and options, and liveEndpoint returns the url field of the host's reply.
 */
#include "plugins/firebase_core/client/firebase_core_client.h"

#include "plugins/firebase_core/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::firebase_core {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

QCoro::Task<FirebaseApp> Firebase::initializeApp() {
    const QString method = QString::fromLatin1(kInitializeApp);
    // Missing keys in the reply give an empty name and empty options rather than an error.
    const QVariantMap reply = (co_await channel().invoke(method)).toMap();
    co_return FirebaseApp{reply.value(u"name"_s).toString(), reply.value(u"options"_s).toMap()};
}

QCoro::Task<QString> Firebase::liveEndpoint() {
    const QString method = QString::fromLatin1(kLiveEndpoint);
    engine::MethodChannel live = channel();
    auto call = live.invoke(method);
    const QVariantMap reply = (co_await call).toMap();
    // A reply without url gives an empty string.
    co_return reply.value(u"url"_s).toString();
}

}  // namespace plugins::firebase_core
