// Host side of the saving pictures and videos to the Photos library service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::photos {

class PhotosPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::photos
