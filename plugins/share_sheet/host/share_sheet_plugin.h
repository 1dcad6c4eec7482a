// Host side of the the share sheet service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::share_sheet {

class ShareSheetPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::share_sheet
