// Application side of the a local SQL database service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::sql_database {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::sql_database
