#include "plugins/google_sign_in/client/google_sign_in_client.h"

#include "plugins/google_sign_in/protocol.h"

namespace plugins::google_sign_in {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::google_sign_in
