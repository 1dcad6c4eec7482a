// Application side of the Google sign-in service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::google_sign_in {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::google_sign_in
