// Application side of the backend functions, one of them streamed service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::cloud_functions {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::cloud_functions
