// Protocol of the video playback service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::video_player {

inline constexpr const char* kRegistrarName = "VideoPlayerPlugin";
inline constexpr const char* kChannel = "vornix/video_player";

}  // namespace plugins::video_player
