#include "app/providers/firebase_auth_state_source.h"

#include "app/services/auth_service.h"

#include <memory>

namespace {

std::optional<AuthUser> toAuthUser(const std::optional<plugins::auth::User>& user) {
    if (!user) return std::nullopt;
    AuthUser out;
    out.uid = user->uid;
    out.isAnonymous = user->isAnonymous;
    if (!user->email.isEmpty()) out.email = user->email;
    if (!user->displayName.isEmpty()) out.displayName = user->displayName;
    return out;
}

}  // namespace

kit::Stream<std::optional<AuthUser>> FirebaseAuthStateSource::authStateChanges() {
    using Result = kit::Stream<std::optional<AuthUser>>;
    return Result([](Result::Sink sink) {
        // Every change of the signed-in user, not only sign-in and sign-out: a guest who registers keeps
        // its id and must stop being shown as a guest.
        auto listener = std::make_shared<plugins::auth::AuthListener>(AuthService::auth().userChanges(
            [sink](const std::optional<plugins::auth::User>& user) { sink.add(toAuthUser(user)); },
            [sink](const engine::StreamError& e) { sink.addError({e.code, e.message}); }));
        return kit::Subscription([listener] { listener->cancel(); });
    });
}
