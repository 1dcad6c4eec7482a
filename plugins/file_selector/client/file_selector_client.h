// Application side of the open and save dialogs service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::file_selector {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::file_selector
