// Host side of the the key-value preference store service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::preferences {

class PreferencesPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::preferences
