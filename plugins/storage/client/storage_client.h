// Application side of the cloud storage of files service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::storage {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::storage
