// Host side of the video playback service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::video_player {

class VideoPlayerPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::video_player
