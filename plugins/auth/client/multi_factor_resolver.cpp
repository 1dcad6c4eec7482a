/*
 * Finishes a second-factor sign-in by passing the kept session and the caller's assertion to the
 * authentication client.
 */
#include "plugins/auth/client/multi_factor_resolver.h"

#include "plugins/auth/client/firebase_auth.h"

using namespace Qt::StringLiterals;

namespace plugins::auth {

MultiFactorResolver::MultiFactorResolver(FirebaseAuth* auth, MultiFactorSession session, QList<MultiFactorInfo> hints)
    : _auth(auth), _session(std::move(session)), _hints(std::move(hints)) {}

QCoro::Task<UserCredential> MultiFactorResolver::resolveSignIn(MultiFactorAssertion assertion) const {
    // The QPointer is null for a default-constructed resolver or once the client is destroyed, and
    // then this throws "no-auth" instead of calling through it.
    if (!_auth) throw engine::PlatformException(u"no-auth"_s, u"The authentication client is gone."_s);
    co_return co_await _auth->resolveSignIn(_session, assertion);
}

}  // namespace plugins::auth
