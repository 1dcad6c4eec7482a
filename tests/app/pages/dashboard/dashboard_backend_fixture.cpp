/*
 * Runs the dashboard's pages against the embedded backend in one process and supplies the helpers
 * their tests share. SetUp registers the preference and document-store plugins, connects the
 * sign-in and profile sources, and builds a provider container with its scope; TearDown undoes
 * this in reverse, with the window and router first. The helpers open a routed window, sign an
 * account in, read and write documents past the store's rules, make the store fail, set the
 * notebook address and read the shown toast.
 */
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"

#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/fcm_service.h"
#include "app/services/toast_service.h"
#include "app/services/vornbook_service.h"
#include "backend/settings/deployment_settings.h"
#include "backend/docstore/document_store.h"
#include "plugins/cloud_firestore/host/cloud_firestore_plugin.h"
#include "plugins/cloud_firestore/protocol.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "tests/backend/support/settings_file.h"
#include "tests/support/await.h"

#include <QFile>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace dashboard_test {

void DashboardBackendFixture::SetUp() {
    BackendFixture::SetUp();
    testsupport::loadResources();
    plugins::preferences::PreferencesPlugin::registerWithRegistrar(registrar(u"PreferencesPlugin"_s));
    backend().documentStore();   // this test's store, in the shared one's place, before the bridge serves it
    // The provider is called for each request, so the store always sees whoever is signed in on
    // the shared backend at that moment.
    plugins::cloud_firestore::CloudFirestorePlugin::setAuthContextProvider(
        [] { return backend::Backend::shared().authContext(); });
    plugins::cloud_firestore::CloudFirestorePlugin::registerWithRegistrar(registrar(u"DashboardFirestore"_s));
    // The sources are connected before the container exists, so the providers it creates read the
    // real sign-in state and profile from the start.
    setAuthStateSource(&_authSource);
    setUserDocSource(&_userDocSource);
    _container = std::make_unique<kit::ProviderContainer>();
    // The scope keeps a pointer to the container, which is why TearDown resets the scope before
    // the container.
    _scope = std::make_unique<kit::ProviderScope>(_container.get());
}

void DashboardBackendFixture::TearDown() {
    window.reset();   // the pages go before the router that made them
    router.reset();
    _scope.reset();
    _container.reset();   // live reads end while the host connection still stands
    // The sources are members of this fixture, so they are disconnected only once no provider can
    // still read them.
    setAuthStateSource(nullptr);
    setUserDocSource(nullptr);
    spin(50);   // calls under way (a push topic being switched) end before their clients go
    AuthService::releaseClient();
    FCMService::releaseClient();
    // Cleared here, so that later code does not call into this test's backend.
    plugins::cloud_firestore::CloudFirestorePlugin::setAuthContextProvider({});
    BackendFixture::TearDown();
}

// The router is built at the starting location before the window, and the window's layout holds
// only the router's root navigator.
void DashboardBackendFixture::open(std::vector<kit::RouteNode> routes, const QString& location, QSize size) {
    router = std::make_unique<kit::Router>(std::move(routes), location);
    window = std::make_unique<testsupport::RootView>(size);
    auto* l = new QVBoxLayout(window.get());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(router->rootNavigator());
    window->show();
}

QString DashboardBackendFixture::signInMember(const QString& email, const QString& displayName) {
    auto& auth = AuthService::auth();
    try {
        // If creation throws a PlatformException, the same fixed password is used to sign in
        // instead, so a test can sign the same e-mail in more than once.
        test_support::await(auth.createUserWithEmailAndPassword(email, u"correct horse 9"_s));
    } catch (const engine::PlatformException&) {
        test_support::await(auth.signInWithEmailAndPassword(email, u"correct horse 9"_s));
    }
    // An empty display name leaves the account's own name unchanged.
    if (!displayName.isEmpty()) test_support::await(auth.updateDisplayName(displayName));
    const QString uid = AuthService::getUser()->uid;
    // The providers have seen the account before the test goes on.
    EXPECT_TRUE(spinUntil([&] {
        const auto& s = authStateProvider().value();
        return s.hasValue() && s.value() && s.value()->uid == uid;
    })) << "the providers never saw the account signed in";
    return uid;
}

void DashboardBackendFixture::takeStoreDown() {
    // The handler is kept in _down, so every call on the store's channel gets the "unavailable"
    // error until the fixture goes.
    _down = std::make_unique<engine::MethodChannel>(registrar(u"StoreDown"_s)->messenger(),
                                                    QString::fromLatin1(plugins::cloud_firestore::kChannel));
    _down->setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& r) {
        r.error(u"unavailable"_s, u"The service is currently unavailable."_s);
    });
}

QVariantMap DashboardBackendFixture::document(const QString& path) {
    // Reads with the admin context, so the store's access rules play no part; the tests take an
    // empty map to mean the document is gone.
    return backend().documentStore().get(docstore::AuthContext::admin(), path).data;
}

void DashboardBackendFixture::putDocument(const QString& path, const QVariantMap& data) {
    // A single set write in one commit, also as admin.
    backend().documentStore().commit(docstore::AuthContext::admin(), {docstore::Write::set(path, data)});
}

void DashboardBackendFixture::setNotebookHost(const QString& host) {
    // Starts from the defaults, so only the notebook address differs; for example
    // "book.example.org" must come out offered, and an empty host must not.
    backend::DeploymentSettings s = backend::DeploymentSettings::defaults();
    s.notebookHost = host;
    ASSERT_TRUE(testing_support::writeDeploymentSettings(backend(), s));
    // Learnt again after writing the settings, because isOffered reflects only the last time
    // availability was learnt.
    test_support::await(VornBookService::learnAvailability());
    ASSERT_EQ(VornBookService::isOffered(), !host.isEmpty());
}

QString DashboardBackendFixture::toastText() {
    // An empty string when no toast is shown.
    return ToastService::currentToast() ? ToastService::currentToast()->accessibleName() : QString();
}

}  // namespace dashboard_test
