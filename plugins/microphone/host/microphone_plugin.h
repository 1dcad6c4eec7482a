// Host side of the microphone recording as 16-bit PCM service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::microphone {

class MicrophonePlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::microphone
