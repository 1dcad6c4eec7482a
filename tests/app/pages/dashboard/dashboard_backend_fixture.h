// The dashboard's pages against the embedded backend in one process: accounts, the document store,
// functions, messaging and the preference store over the real channels; the providers reading the
// real sign-in state and profile in a container of the test's own; a window with a router; and a way
// to take the document store down as a lost network would.
#pragma once

#include "app/providers/firebase_auth_state_source.h"
#include "app/providers/firestore_user_doc_source.h"
#include "engine/method_channel.h"
#include "kit/async/clock.h"
#include "kit/router/router.h"
#include "kit/state/provider_container.h"
#include "tests/app/core/app_test_support.h"
#include "tests/backend/support/backend_fixture.h"

#include <memory>

namespace dashboard_test {

class NamedPage : public QWidget {
public:
    explicit NamedPage(const QString& name) { setObjectName(name); }
};

class DashboardBackendFixture : public testing_support::BackendFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the window (size) with a router over routes at location.
    void open(std::vector<kit::RouteNode> routes, const QString& location, QSize size = QSize(1100, 800));
    // An account with e-mail and password (and a display name when given), signed in; its id.
    QString signInMember(const QString& email, const QString& displayName = {});
    // Every call on the document store fails as it would without a network.
    void takeStoreDown();
    // The document as the backend holds it.
    QVariantMap document(const QString& path);
    void putDocument(const QString& path, const QVariantMap& data);
    // The deployment's notebook address (none when empty), learnt as the start learns it.
    void setNotebookHost(const QString& host);
    // The message of the toast on screen ("" when none).
    static QString toastText();
    // A shown widget of the window of type W named `name`, waiting until there is one (nullptr if none comes).
    template <typename W = QWidget>
    W* waitFor(const QString& name) {
        W* found = nullptr;
        (void)spinUntil([&] {   // the caller checks what it got
            for (W* w : window->findChildren<W*>(name))
                if (w->isVisible()) found = w;
            return found != nullptr;
        });
        return found;
    }

    kit::ScopedManualClock clock;
    std::unique_ptr<kit::Router> router;
    std::unique_ptr<testsupport::RootView> window;

private:
    FirebaseAuthStateSource _authSource;
    FirestoreUserDocSource _userDocSource;
    std::unique_ptr<kit::ProviderContainer> _container;
    std::unique_ptr<kit::ProviderScope> _scope;
    std::unique_ptr<engine::MethodChannel> _down;
};

}  // namespace dashboard_test
