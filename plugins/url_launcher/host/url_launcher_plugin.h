// Host side of the opening links and mail service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::url_launcher {

class UrlLauncherPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::url_launcher
