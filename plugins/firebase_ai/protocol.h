// Protocol of the generative models service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::firebase_ai {

inline constexpr const char* kRegistrarName = "FirebaseAiPlugin";
inline constexpr const char* kChannel = "vornix/firebase_ai";

}  // namespace plugins::firebase_ai
