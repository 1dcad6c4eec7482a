#include "plugins/app_check/host/app_check_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/app_check/protocol.h"

namespace plugins::app_check {

void AppCheckPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // The application never calls this service on the desktop. Every method answers "not implemented",
    // which a caller sees as engine::MissingPluginException rather than a silent success.
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& result) {
            result.notImplemented();
        });
}

}  // namespace plugins::app_check
