// Application side of the audio playback of buffers and URLs service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::audio_player {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::audio_player
