/*
 * Answers who is signed in from the auth state provider's current value, which each call reads
 * afresh.
 */
#include "components/chat/chat_session.h"

#include "app/providers/providers.h"

namespace {
std::optional<AuthUser> current() {
    const auto& value = authStateProvider().value().valueOrNull();
    return value ? *value : std::nullopt;
}
}  // namespace

QString signedInUid() {
    const auto user = current();
    return user ? user->uid : QString();
}

bool signedInIsGuest() {
    const auto user = current();
    // False when nobody is signed in.
    return user && user->isAnonymous;
}
