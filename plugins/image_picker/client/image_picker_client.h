// Application side of the picture file selection service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::image_picker {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::image_picker
