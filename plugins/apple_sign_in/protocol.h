// Protocol of the Sign in with Apple service: channel and registrar names shared by both sides.
//
// This system has no Apple ID service: "isAvailable" is false and "getAppleIDCredential" fails with
// "unavailable". Apple sign-in through Authentication fails there with "operation-not-allowed".
#pragma once

namespace plugins::apple_sign_in {

inline constexpr const char* kRegistrarName = "AppleSignInPlugin";
inline constexpr const char* kChannel = "vornix/apple_sign_in";

inline constexpr const char* kUnavailableCode = "unavailable";
inline constexpr const char* kUnavailableMessage = "Sign in with Apple is not available on this system.";

}  // namespace plugins::apple_sign_in
