// Host side of the share sheet: ShareSheetDialog.
#pragma once

#include "plugins/share_sheet/host/share_sheet_dialog.h"

namespace engine {
class PluginRegistrar;
}

namespace plugins::share_sheet {

class ShareSheetPlugin {
public:
    // Opens files and mailto: links with QDesktopServices::openUrl.
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    // With another opener (tests: one that records instead of opening).
    static void registerWithRegistrar(engine::PluginRegistrar* registrar, ShareSheetDialog::Opener opener);
    // The desktop's opener.
    static ShareSheetDialog::Opener defaultOpener();
};

}  // namespace plugins::share_sheet
