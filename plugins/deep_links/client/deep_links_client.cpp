/*
 * Builds the method channel for deep-link requests on the application's messenger.
 */
#include "plugins/deep_links/client/deep_links_client.h"

#include "plugins/deep_links/protocol.h"

namespace plugins::deep_links {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::deep_links
