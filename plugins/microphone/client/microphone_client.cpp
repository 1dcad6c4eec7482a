#include "plugins/microphone/client/microphone_client.h"

#include "plugins/microphone/protocol.h"

namespace plugins::microphone {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::microphone
