// Application side of the video playback service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::video_player {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::video_player
