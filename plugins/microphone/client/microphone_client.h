// Application side of the microphone recording as 16-bit PCM service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::microphone {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::microphone
