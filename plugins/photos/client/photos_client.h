// Application side of the saving pictures and videos to the Photos library service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::photos {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::photos
