// Application side of the the key-value preference store service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::preferences {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::preferences
