// Protocol of the authentication service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::auth {

inline constexpr const char* kRegistrarName = "AuthPlugin";
inline constexpr const char* kChannel = "vornix/auth";

}  // namespace plugins::auth
