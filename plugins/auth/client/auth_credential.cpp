#include "plugins/auth/client/auth_credential.h"

#include "plugins/auth/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::auth {

QVariantMap AuthCredential::toMap() const {
    return {{u"providerId"_s, providerId}, {u"email"_s, email}, {u"password"_s, password}};
}

AuthCredential EmailAuthProvider::credential(const QString& email, const QString& password) {
    return {QString::fromLatin1(kPasswordProvider), email, password};
}

}  // namespace plugins::auth
