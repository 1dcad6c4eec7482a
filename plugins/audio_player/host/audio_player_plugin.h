// Host side of the audio playback of buffers and URLs service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::audio_player {

class AudioPlayerPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::audio_player
