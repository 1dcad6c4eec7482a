// Protocol of the backend set-up and deployment options service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::firebase_core {

inline constexpr const char* kRegistrarName = "FirebaseCorePlugin";
inline constexpr const char* kChannel = "vornix/firebase_core";

}  // namespace plugins::firebase_core
