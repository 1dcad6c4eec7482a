// Host side of the web views service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::web_view {

class WebViewPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::web_view
