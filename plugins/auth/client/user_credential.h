// What a sign-in, registration or link answers.
#pragma once

#include "plugins/auth/client/user.h"

namespace plugins::auth {

struct AdditionalUserInfo {
    bool isNewUser = false;
    QString providerId;
};

struct UserCredential {
    std::optional<User> user;
    AdditionalUserInfo additionalUserInfo;
    static UserCredential fromValue(const QVariant& value);
};

}  // namespace plugins::auth
