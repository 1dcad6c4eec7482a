/*
 * Builds the application's channel to the preference store host on the app messenger, one new
 * object per call.
 */
#include "plugins/preferences/client/preferences_client.h"

#include "plugins/preferences/protocol.h"

namespace plugins::preferences {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::preferences
