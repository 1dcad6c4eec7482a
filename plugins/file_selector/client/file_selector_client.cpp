/*
 * Builds the file selector channel on the application's messenger; each call makes a new channel
 * object.
 */
#include "plugins/file_selector/client/file_selector_client.h"

#include "plugins/file_selector/protocol.h"

namespace plugins::file_selector {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::file_selector
