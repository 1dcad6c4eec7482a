#include "plugins/apple_sign_in/host/apple_sign_in_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/apple_sign_in/protocol.h"

namespace plugins::apple_sign_in {

void AppleSignInPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // Not served yet on this platform: every method answers "not implemented".
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& result) {
            result.notImplemented();
        });
}

}  // namespace plugins::apple_sign_in
