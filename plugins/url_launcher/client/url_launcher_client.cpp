/*
 * Builds the application's channel to the host's link-opening service, anew on each call.
 */
#include "plugins/url_launcher/client/url_launcher_client.h"

#include "plugins/url_launcher/protocol.h"

namespace plugins::url_launcher {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::url_launcher
