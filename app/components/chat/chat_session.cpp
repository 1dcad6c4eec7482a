#include "components/chat/chat_session.h"

#if __has_include("plugins/auth/client/firebase_auth.h")
#include "plugins/auth/client/firebase_auth.h"

QString signedInUid() {
    auto* auth = plugins::auth::FirebaseAuth::instance();
    return auth && auth->currentUser() ? auth->currentUser()->uid : QString();
}

bool signedInIsGuest() {
    auto* auth = plugins::auth::FirebaseAuth::instance();
    return auth && auth->currentUser() && auth->currentUser()->isAnonymous;
}
#else
// The authentication client has not landed yet: nobody is signed in.
QString signedInUid() { return {}; }
bool signedInIsGuest() { return false; }
#endif
