/*
 * Builds the application's channel to the app check host on the app messenger.
 */
#include "plugins/app_check/client/app_check_client.h"

#include "plugins/app_check/protocol.h"

namespace plugins::app_check {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::app_check
