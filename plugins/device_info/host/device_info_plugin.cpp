#include "plugins/device_info/host/device_info_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/device_info/protocol.h"

namespace plugins::device_info {

void DeviceInfoPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // Not served yet on this platform: every method answers "not implemented".
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& result) {
            result.notImplemented();
        });
}

}  // namespace plugins::device_info
