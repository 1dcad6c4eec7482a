// Application side of the push messages service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::messaging {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::messaging
