// Host side of the speech recognition with partial results service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::speech {

class SpeechPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::speech
