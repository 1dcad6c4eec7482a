/*
 * Returns a new method channel to the storage host on the application's messenger.
 */
#include "plugins/storage/client/storage_client.h"

#include "plugins/storage/protocol.h"

namespace plugins::storage {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::storage
