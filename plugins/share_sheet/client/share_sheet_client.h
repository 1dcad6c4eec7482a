// Application side of the the share sheet service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::share_sheet {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::share_sheet
