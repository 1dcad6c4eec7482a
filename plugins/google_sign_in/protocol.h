// Protocol of the Google sign-in service: channel and registrar names shared by both sides.
//
// This system has no Google account service: "signIn", "authenticate" and "authorizeScopes" fail with
// "unavailable"; "signOut" and "disconnect" succeed (there is nothing to end); "isAvailable" is false.
#pragma once

namespace plugins::google_sign_in {

inline constexpr const char* kRegistrarName = "GoogleSignInPlugin";
inline constexpr const char* kChannel = "vornix/google_sign_in";

inline constexpr const char* kUnavailableCode = "unavailable";
inline constexpr const char* kUnavailableMessage = "Google Sign-In is not available on this system.";

}  // namespace plugins::google_sign_in
