// Application side of the generative models service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::firebase_ai {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::firebase_ai
