// Protocol of the the key-value preference store service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::preferences {

inline constexpr const char* kRegistrarName = "PreferencesPlugin";
inline constexpr const char* kChannel = "vornix/preferences";

}  // namespace plugins::preferences
