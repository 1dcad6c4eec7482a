// Application side of the app attestation service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::app_check {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::app_check
