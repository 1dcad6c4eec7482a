/*
 * Registers the host handler for the Sign in with Apple channel. "isAvailable" answers false,
 * "getAppleIDCredential" answers the "unavailable" error, and any other method answers not
 * implemented.
 */
#include "plugins/apple_sign_in/host/apple_sign_in_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/apple_sign_in/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::apple_sign_in {

void AppleSignInPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall& call, const engine::MethodResult& result) {
            // Each branch returns so that a call gets exactly one answer. Without the return,
            // these methods would also fall through to notImplemented.
            if (call.method == u"isAvailable"_s) return result.success(false);
            if (call.method == u"getAppleIDCredential"_s)
                return result.error(QString::fromLatin1(kUnavailableCode), QString::fromLatin1(kUnavailableMessage));
            result.notImplemented();
        });
}

}  // namespace plugins::apple_sign_in
