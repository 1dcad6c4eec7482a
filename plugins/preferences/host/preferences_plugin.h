// Host side of the key-value preference store: QSettings in the user's XDG config folder.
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
