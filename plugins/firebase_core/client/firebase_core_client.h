// Application side of the backend set-up and deployment options service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::firebase_core {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::firebase_core
