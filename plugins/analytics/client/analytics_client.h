// Application side of the usage analytics service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::analytics {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::analytics
