/*
 * Reads a credential answer: the user goes through User::fromValue, so a null user becomes no
 * user, plus the isNewUser flag and the provider id.
 */
#include "plugins/auth/client/user_credential.h"

using namespace Qt::StringLiterals;

namespace plugins::auth {

UserCredential UserCredential::fromValue(const QVariant& value) {
    const QVariantMap m = value.toMap();
    const QVariantMap info = m.value(u"additionalUserInfo"_s).toMap();
    return {User::fromValue(m.value(u"user"_s)),
            {info.value(u"isNewUser"_s).toBool(), info.value(u"providerId"_s).toString()}};
}

}  // namespace plugins::auth
