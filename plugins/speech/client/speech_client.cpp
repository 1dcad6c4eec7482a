#include "plugins/speech/client/speech_client.h"

#include "plugins/speech/protocol.h"

namespace plugins::speech {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::speech
