#include "plugins/firebase_ai/host/firebase_ai_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/firebase_ai/protocol.h"

namespace plugins::firebase_ai {

void FirebaseAiPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // Not served yet on this platform: every method answers "not implemented".
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& result) {
            result.notImplemented();
        });
}

}  // namespace plugins::firebase_ai
