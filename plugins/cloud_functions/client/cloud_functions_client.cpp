/*
 * Builds the method channel the application uses to reach the backend-functions host, on the
 * application's own messenger.
 */
#include "plugins/cloud_functions/client/cloud_functions_client.h"

#include "plugins/cloud_functions/protocol.h"

namespace plugins::cloud_functions {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::cloud_functions
