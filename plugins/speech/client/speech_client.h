// Application side of the speech recognition with partial results service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::speech {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::speech
