// Host side of the generative models service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::firebase_ai {

class FirebaseAiPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::firebase_ai
