// Application side of the presence entries with on-disconnect writes service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::realtime_database {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::realtime_database
