// Application side of the web views service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::web_view {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::web_view
