/*
 * Builds the application's channel to the share sheet host on the app messenger, anew on each
 * call.
 */
#include "plugins/share_sheet/client/share_sheet_client.h"

#include "plugins/share_sheet/protocol.h"

namespace plugins::share_sheet {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::share_sheet
