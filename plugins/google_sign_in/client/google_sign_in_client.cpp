/*
 * Application-side calls to the Google sign-in host. Each method builds a fresh channel on the app
 * messenger, invokes one method and unpacks the reply. A host error surfaces as the exception
 * thrown by invoke.
 */
#include "plugins/google_sign_in/client/google_sign_in_client.h"

#include "plugins/google_sign_in/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::google_sign_in {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

QCoro::Task<bool> GoogleSignIn::isAvailable() { co_return (co_await channel().invoke(u"isAvailable"_s)).toBool(); }

QCoro::Task<GoogleSignInAccount> GoogleSignIn::authenticate(QStringList scopeHint) {
    const QVariantMap args{{u"scopeHint"_s, scopeHint}};  // built outside co_await: g++ 12 mis-compiles it inside
    const QVariantMap m = (co_await channel().invoke(u"authenticate"_s, args)).toMap();
    // Keys missing from the reply become empty strings rather than failing.
    co_return GoogleSignInAccount{m.value(u"id"_s).toString(), m.value(u"email"_s).toString(),
                                  m.value(u"displayName"_s).toString(), m.value(u"photoUrl"_s).toString(),
                                  m.value(u"idToken"_s).toString()};
}

QCoro::Task<QString> GoogleSignIn::authorizeScopes(QStringList scopes) {
    const QVariantMap args{{u"scopes"_s, scopes}};
    const QVariantMap m = (co_await channel().invoke(u"authorizeScopes"_s, args)).toMap();
    // A reply without accessToken yields an empty string.
    co_return m.value(u"accessToken"_s).toString();
}

QCoro::Task<> GoogleSignIn::signOut() { co_await channel().invoke(u"signOut"_s); }

}  // namespace plugins::google_sign_in
