// Application side of the opening links and mail service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::url_launcher {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::url_launcher
