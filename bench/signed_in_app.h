// The App's services for one signed-in (anonymous) user over the embedded backend, set up as the
// running program sets them up: its real sources of the auth state and the user document, the
// conversation gateway over the services, and a provider scope. Everything is removed again at the end.
#pragma once

#include "app/providers/firebase_auth_state_source.h"
#include "app/providers/firestore_user_doc_source.h"
#include "app/providers/providers.h"
#include "kit/state/provider_container.h"
#include "pages/chat/conversation_gateway.h"
#include "pages/chat/service_conversation_gateway.h"
#include "services/auth_service.h"
#include "tests/app/core/app_test_support.h"
#include "app/vornix.h"
#include "tests/support/await.h"

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace bench {

struct SignedInApp {
    // Installed first and removed last, after the providers that read them are gone.
    struct Sources {
        FirebaseAuthStateSource authState;
        FirestoreUserDocSource userDoc;
        Sources() {
            testsupport::loadResources();
            setAuthStateSource(&authState);
            setUserDocSource(&userDoc);
            ServiceConversationGateway::install();
        }
        ~Sources() {
            setConversationGateway(nullptr);
            setAuthStateSource(nullptr);
            setUserDocSource(nullptr);
        }
        Sources(const Sources&) = delete;
        Sources& operator=(const Sources&) = delete;
    } sources;
    kit::ProviderContainer container;
    kit::ProviderScope scope{&container};
    const QString uid = test_support::await(AuthService::auth().signInAnonymously()).user->uid;

    // Waits until the App's auth state holds the signed-in user (call once the bench's data is stored).
    static void awaitAuthState() {
        authStateProvider();
        if (!test_support::spinUntil([] { return authStateProvider().value().hasValue(); }))
            throw std::runtime_error("the App never saw the signed-in user");
    }
};

// The App's root in a window of the size the benches measure, shown as the program shows it.
inline void showAppWindow(QWidget& window) {
    window.resize(1280, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Vornix(&window));
    window.show();
}

}  // namespace bench
