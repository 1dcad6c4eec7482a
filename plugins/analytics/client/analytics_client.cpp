/*
 * Builds the application's channel to the analytics host on the app messenger.
 */
#include "plugins/analytics/client/analytics_client.h"

#include "plugins/analytics/protocol.h"

namespace plugins::analytics {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::analytics
