// Finishing an e-mail login that asked for a second factor: the resolver's sign-in with the SMS code of
// the verification, then the rest of AuthService::login — a new sign-in session stored under
// "session_id" and reported to "authSetup", and the login event — so that this sign-in is listed
// among the account's sessions and later calls carry its session. The account service's failures
// (wrong, expired or burnt code, stale second-factor session) reach the caller; nothing is stored then.
#pragma once

#include "plugins/auth/client/multi_factor_resolver.h"
#include "plugins/auth/client/user_credential.h"

#include <QCoroTask>
#include <QString>

QCoro::Task<plugins::auth::UserCredential> resolveSecondFactor(plugins::auth::MultiFactorResolver resolver,
                                                               QString verificationId, QString code);
