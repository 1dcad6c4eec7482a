// The second step of a sign-in that needs a second factor: the hints to choose from, the session to
// verify a phone with, and resolveSignIn to finish.
#pragma once

#include "engine/method_channel.h"
#include "plugins/auth/client/auth_credential.h"
#include "plugins/auth/client/user_credential.h"

#include <QCoroTask>
#include <QPointer>

namespace plugins::auth {

class FirebaseAuth;

struct MultiFactorSession {
    QString id;
};

class MultiFactorResolver {
public:
    MultiFactorResolver() = default;
    MultiFactorResolver(FirebaseAuth* auth, MultiFactorSession session, QList<MultiFactorInfo> hints);
    const QList<MultiFactorInfo>& hints() const { return _hints; }
    const MultiFactorSession& session() const { return _session; }
    QCoro::Task<UserCredential> resolveSignIn(MultiFactorAssertion assertion) const;

private:
    QPointer<FirebaseAuth> _auth;
    MultiFactorSession _session;
    QList<MultiFactorInfo> _hints;
};

// The "multi-factor-auth-required" error of a sign-in, with its resolver. Still a PlatformException,
// so callers that only show the message need nothing special.
class FirebaseAuthMultiFactorException : public engine::PlatformException {
public:
    FirebaseAuthMultiFactorException(const engine::PlatformException& e, MultiFactorResolver resolver)
        : engine::PlatformException(e), resolver(std::move(resolver)) {}
    MultiFactorResolver resolver;
};

}  // namespace plugins::auth
