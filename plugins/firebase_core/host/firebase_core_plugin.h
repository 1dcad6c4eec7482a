// Host side of the backend set-up and deployment options service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::firebase_core {

class FirebaseCorePlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::firebase_core
