// Protocol of the audio playback of buffers and URLs service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::audio_player {

inline constexpr const char* kRegistrarName = "AudioPlayerPlugin";
inline constexpr const char* kChannel = "vornix/audio_player";

}  // namespace plugins::audio_player
