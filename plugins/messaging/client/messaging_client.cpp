/*
 * Builds a fresh messaging channel on the app messenger each time it is called.
 */
#include "plugins/messaging/client/messaging_client.h"

#include "plugins/messaging/protocol.h"

namespace plugins::messaging {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::messaging
