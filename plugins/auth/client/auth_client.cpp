/*
 * Builds the raw method channel to the authentication host on the application's messenger.
 */
#include "plugins/auth/client/auth_client.h"

#include "plugins/auth/protocol.h"

namespace plugins::auth {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::auth
