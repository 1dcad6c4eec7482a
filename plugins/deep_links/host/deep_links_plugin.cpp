#include "plugins/deep_links/host/deep_links_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/deep_links/protocol.h"

namespace plugins::deep_links {

bool DeepLinksPlugin::forwardToRunningInstance(const QStringList& arguments) {
    (void)arguments;
    return false;  // filled in with the deep-link service
}

void DeepLinksPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // Not served yet on this platform: every method answers "not implemented".
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& result) {
            result.notImplemented();
        });
}

}  // namespace plugins::deep_links
