/*
 * Builds credentials for email-and-password and for Google sign-in, and flattens them into the map
 * sent to the authentication host.
 */
#include "plugins/auth/client/auth_credential.h"

#include "plugins/auth/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::auth {

QVariantMap AuthCredential::toMap() const {
    QVariantMap map{{u"providerId"_s, providerId}, {u"email"_s, email}, {u"password"_s, password}};
    // email and password are always sent, even empty for a Google credential, while idToken is
    // added only when set.
    if (!idToken.isEmpty()) map.insert(u"idToken"_s, idToken);
    return map;
}

AuthCredential EmailAuthProvider::credential(const QString& email, const QString& password) {
    AuthCredential c;
    c.providerId = QString::fromLatin1(kPasswordProvider);
    c.email = email;
    c.password = password;
    return c;
}

AuthCredential GoogleAuthProvider::credential(const QString& idToken) {
    AuthCredential c;
    c.providerId = QString::fromLatin1(kGoogleProvider);
    c.idToken = idToken;
    return c;
}

}  // namespace plugins::auth
