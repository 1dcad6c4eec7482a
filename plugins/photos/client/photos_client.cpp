/*
 * Supplies a fresh method channel to the Photos host, on the application messenger.
 */
#include "plugins/photos/client/photos_client.h"

#include "plugins/photos/protocol.h"

namespace plugins::photos {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::photos
