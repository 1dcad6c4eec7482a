/*
 * Asks the host for the device description, on a channel made for this call, and returns the reply
 * as a map; a reply that is not a map becomes an empty one.
 */
#include "plugins/device_info/client/device_info.h"

#include "engine/method_channel.h"
#include "plugins/device_info/protocol.h"

namespace plugins::device_info {

QCoro::Task<QVariantMap> DeviceInfo::info() {
    const engine::MethodChannel channel(engine::appMessenger(), QString::fromLatin1(kChannel));
    co_return (co_await channel.invoke(kGetInfo)).toMap();
}

}  // namespace plugins::device_info
