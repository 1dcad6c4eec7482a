// Host side of the Photos library: an album folder under the user's XDG Pictures folder.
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
