/*
 * Gives the application a channel to the realtime database host on the app messenger, created anew
 * on each call.
 */
#include "plugins/realtime_database/client/realtime_database_client.h"

#include "plugins/realtime_database/protocol.h"

namespace plugins::realtime_database {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::realtime_database
