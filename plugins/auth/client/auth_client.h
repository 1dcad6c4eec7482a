// Application side of the authentication service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::auth {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::auth
