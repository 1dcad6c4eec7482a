/*
 * Gives the application a method channel to the Sign in with Apple host on the app messenger, and
 * asks the host asynchronously whether the service is available.
 */
#include "plugins/apple_sign_in/client/apple_sign_in_client.h"

#include "plugins/apple_sign_in/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::apple_sign_in {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

QCoro::Task<bool> SignInWithApple::isAvailable() { co_return (co_await channel().invoke(u"isAvailable"_s)).toBool(); }

}  // namespace plugins::apple_sign_in
