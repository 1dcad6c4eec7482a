/*
 * Builds the device information channel on the application's messenger; each call makes a new
 * channel object.
 */
#include "plugins/device_info/client/device_info_client.h"

#include "plugins/device_info/protocol.h"

namespace plugins::device_info {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::device_info
