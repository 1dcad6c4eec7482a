// Application side of the clipboard with pictures and files service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::clipboard {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::clipboard
