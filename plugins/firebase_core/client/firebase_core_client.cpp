#include "plugins/firebase_core/client/firebase_core_client.h"

#include "plugins/firebase_core/protocol.h"

namespace plugins::firebase_core {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::firebase_core
