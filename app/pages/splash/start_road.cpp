#include "app/pages/splash/start_road.h"

#include "app/services/auth_service.h"
#include "engine/binary_messenger.h"
#include "kit/async/error.h"
#include "plugins/preferences/client/preferences.h"

using namespace Qt::StringLiterals;

namespace startroad {

namespace {
// Without a connection to the host (a page shown on its own) every step fails instead of reaching
// for a messenger that is not there.
void requireHost() {
    if (!engine::appMessenger()) throw kit::ErrorException({u"unavailable"_s, u"Not connected to the host."_s});
}
}  // namespace

QCoro::Task<bool> onboardingCompleted() {
    requireHost();
    const QString key = QString::fromUtf16(kOnboardingCompletedKey);
    const QVariant v = co_await plugins::preferences::Preferences::get(key);
    co_return v.typeId() == QMetaType::Bool && v.toBool();
}

QCoro::Task<> markOnboardingCompleted() {
    requireHost();
    const QString key = QString::fromUtf16(kOnboardingCompletedKey);
    co_await plugins::preferences::Preferences::set(key, true);
}

bool isSignedIn() { return engine::appMessenger() && AuthService::getUser().has_value(); }

QCoro::Task<> signInGuest() {
    requireHost();
    co_await AuthService::anonymousAuth();   // its credential is not looked at
}

}  // namespace startroad
