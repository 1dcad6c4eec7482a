// Host side of the open and save dialogs: QFileDialog.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::file_selector {

class FileSelectorPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::file_selector
