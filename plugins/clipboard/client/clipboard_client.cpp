/*
 * Creates a fresh channel to the clipboard host on the application messenger at each call.
 */
#include "plugins/clipboard/client/clipboard_client.h"

#include "plugins/clipboard/protocol.h"

namespace plugins::clipboard {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::clipboard
