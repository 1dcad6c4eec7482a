// Protocol of the Google sign-in service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::google_sign_in {

inline constexpr const char* kRegistrarName = "GoogleSignInPlugin";
inline constexpr const char* kChannel = "vornix/google_sign_in";

}  // namespace plugins::google_sign_in
