// Host side of the picture file selection service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::image_picker {

class ImagePickerPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::image_picker
