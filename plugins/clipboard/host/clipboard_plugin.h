// Host side of the clipboard: QClipboard and QMimeData.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::clipboard {

class ClipboardPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::clipboard
