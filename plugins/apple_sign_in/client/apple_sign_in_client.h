// Application side of the Apple sign-in service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::apple_sign_in {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::apple_sign_in
