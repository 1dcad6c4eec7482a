// Host side of the clipboard with pictures and files service.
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
