// Protocol of the speech recognition with partial results service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::speech {

inline constexpr const char* kRegistrarName = "SpeechPlugin";
inline constexpr const char* kChannel = "vornix/speech";

}  // namespace plugins::speech
