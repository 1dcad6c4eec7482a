/*
 * Builds the generative AI channel on the application's messenger; each call makes a new channel
 * object.
 */
#include "plugins/firebase_ai/client/firebase_ai_client.h"

#include "plugins/firebase_ai/protocol.h"

namespace plugins::firebase_ai {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::firebase_ai
