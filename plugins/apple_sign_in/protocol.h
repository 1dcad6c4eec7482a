// Protocol of the Apple sign-in service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::apple_sign_in {

inline constexpr const char* kRegistrarName = "AppleSignInPlugin";
inline constexpr const char* kChannel = "vornix/apple_sign_in";

}  // namespace plugins::apple_sign_in
