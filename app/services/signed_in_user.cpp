/*
 * Answers the signed-in user's uid from AuthService, or empty when none.
 */
#include "services/signed_in_user.h"

#include "services/auth_service.h"

QString signedInUserId() {
    const auto user = AuthService::getUser();
    return user ? user->uid : QString();
}
