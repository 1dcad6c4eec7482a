// What the splash and the onboarding pager decide from: the device flag "onboarding_completed", the
// signed-in account, and the guest sign-in that opens the road into the dashboard.
#pragma once

#include <QCoroTask>

namespace startroad {

inline constexpr const char16_t* kOnboardingCompletedKey = u"onboarding_completed";

// True only when the stored flag is the boolean true (absent or false: not finished).
QCoro::Task<bool> onboardingCompleted();
// Stores the flag true; a failed write reaches the caller.
QCoro::Task<> markOnboardingCompleted();
// Any account is signed in (a guest counts).
bool isSignedIn();
// Creates the guest account and its sign-in session.
QCoro::Task<> signInGuest();

}  // namespace startroad
