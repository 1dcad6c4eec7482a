// Protocol of the authentication service: channel and registrar names shared by both sides.
//
// User map: {uid, email?, displayName?, photoURL?, phoneNumber?, isAnonymous, emailVerified,
//   providerData: [{providerId, uid, email}], metadata: {creationTime, lastSignInTime} (ms since epoch),
//   multiFactor: {enrolledFactors: [hint]}}; hint: {uid, factorId: "phone", displayName?, phoneNumber
//   (masked), enrollmentTimestamp}.
// Credential map: {user, additionalUserInfo: {isNewUser, providerId}}.
// Credentials given to sign-in/link/reauthenticate: {providerId: "password", email, password}.
//
// Errors use the service's codes: invalid-email, user-not-found, wrong-password, email-already-in-use,
// weak-password, requires-recent-login, no-current-user, provider-already-linked, user-mismatch,
// too-many-requests, multi-factor-auth-required (details {session, hints}), invalid-verification-code,
// invalid-verification-id, code-expired, invalid-multi-factor-session, invalid-phone-number,
// invalid-action-code, expired-action-code, operation-not-allowed (providers not available here).
#pragma once

namespace plugins::auth {

inline constexpr const char* kRegistrarName = "AuthPlugin";
inline constexpr const char* kChannel = "vornix/auth";
// Event channels: each event is the user map or null; the first event is the current user.
inline constexpr const char* kAuthStateChannel = "vornix/auth/authStateChanges";
inline constexpr const char* kUserChangesChannel = "vornix/auth/userChanges";

namespace method {
inline constexpr const char* kCurrentUser = "currentUser";
inline constexpr const char* kSignInAnonymously = "signInAnonymously";
inline constexpr const char* kSignInWithEmailAndPassword = "signInWithEmailAndPassword";  // {email, password}
inline constexpr const char* kCreateUserWithEmailAndPassword = "createUserWithEmailAndPassword";
inline constexpr const char* kSignInWithCredential = "signInWithCredential";  // {credential}
inline constexpr const char* kSignInWithProvider = "signInWithProvider";      // {providerId}
inline constexpr const char* kSignInWithCustomToken = "signInWithCustomToken";  // {token}
inline constexpr const char* kLinkWithProvider = "linkWithProvider";          // {providerId}
inline constexpr const char* kLinkWithCredential = "linkWithCredential";      // {credential}
inline constexpr const char* kReauthenticateWithCredential = "reauthenticateWithCredential";  // {credential}
inline constexpr const char* kUpdatePassword = "updatePassword";              // {newPassword}
inline constexpr const char* kUpdateProfile = "updateProfile";  // {displayName?, photoURL?}; null clears
inline constexpr const char* kSendPasswordResetEmail = "sendPasswordResetEmail";  // {email}
inline constexpr const char* kConfirmPasswordReset = "confirmPasswordReset";      // {code, newPassword}
inline constexpr const char* kSignOut = "signOut";
// {session, multiFactorHintUid} for a sign-in, {session, phoneNumber} for an enrolment → {verificationId}
inline constexpr const char* kVerifyPhoneNumber = "verifyPhoneNumber";
inline constexpr const char* kResolveSignIn = "resolveSignIn";  // {session, verificationId, verificationCode}
inline constexpr const char* kGetMultiFactorSession = "getMultiFactorSession";  // → {session}
inline constexpr const char* kEnrollFactor = "enrollFactor";  // {verificationId, verificationCode, displayName?}
inline constexpr const char* kUnenrollFactor = "unenrollFactor";  // {factorUid}
}  // namespace method

inline constexpr const char* kPasswordProvider = "password";
inline constexpr const char* kGoogleProvider = "google.com";
inline constexpr const char* kAppleProvider = "apple.com";

}  // namespace plugins::auth
