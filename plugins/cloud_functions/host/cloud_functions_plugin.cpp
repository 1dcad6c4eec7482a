#include "plugins/cloud_functions/host/cloud_functions_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/cloud_functions/protocol.h"

namespace plugins::cloud_functions {

void CloudFunctionsPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // Not served yet on this platform: every method answers "not implemented".
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& result) {
            result.notImplemented();
        });
}

}  // namespace plugins::cloud_functions
