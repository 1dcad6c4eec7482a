// Application side of the deep-link reception (custom-scheme and web links) service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::deep_links {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::deep_links
