#include "plugins/web_view/host/web_view_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/web_view/protocol.h"

namespace plugins::web_view {

void WebViewPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // The application never calls this service on the desktop. Every method answers "not implemented",
    // which a caller sees as engine::MissingPluginException rather than a silent success.
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& result) {
            result.notImplemented();
        });
}

}  // namespace plugins::web_view
