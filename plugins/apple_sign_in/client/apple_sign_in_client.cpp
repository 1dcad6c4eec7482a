#include "plugins/apple_sign_in/client/apple_sign_in_client.h"

#include "plugins/apple_sign_in/protocol.h"

namespace plugins::apple_sign_in {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::apple_sign_in
