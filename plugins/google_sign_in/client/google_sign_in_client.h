// Application side of the Google sign-in service.
#pragma once

#include "engine/method_channel.h"

#include <QCoroTask>
#include <QStringList>

namespace plugins::google_sign_in {

engine::MethodChannel channel();

struct GoogleSignInAccount {
    QString id;
    QString email;
    QString displayName;
    QString photoUrl;
    QString idToken;
};

class GoogleSignIn {
public:
    static QCoro::Task<bool> isAvailable();
    // Interactive sign-in; throws engine::PlatformException ("unavailable" on this system).
    static QCoro::Task<GoogleSignInAccount> authenticate(QStringList scopeHint = {});
    // An access token for the scopes; throws engine::PlatformException ("unavailable" on this system).
    static QCoro::Task<QString> authorizeScopes(QStringList scopes);
    static QCoro::Task<> signOut();
};

}  // namespace plugins::google_sign_in
