// Protocol of the microphone recording as 16-bit PCM service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::microphone {

inline constexpr const char* kRegistrarName = "MicrophonePlugin";
inline constexpr const char* kChannel = "vornix/microphone";

}  // namespace plugins::microphone
