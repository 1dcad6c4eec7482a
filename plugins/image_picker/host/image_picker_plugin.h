// Host side of picture file selection: QFileDialog with picture filters, scaled with QImage.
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
