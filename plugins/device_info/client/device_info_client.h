// Application side of the device information service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::device_info {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::device_info
