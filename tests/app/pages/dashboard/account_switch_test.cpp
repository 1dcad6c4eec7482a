// The device's push topic and the notebook token follow the signed-in user across sign-out and a
// switch of account, against the embedded accounts and messaging.
#include "app/pages/dashboard/account_switch_watch.h"
#include "app/providers/firebase_auth_state_source.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/fcm_service.h"
#include "app/services/vornbook_service.h"
#include "backend/messaging/messaging_service.h"
#include "kit/state/provider_container.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/support/await.h"

using namespace Qt::StringLiterals;
using test_support::await;

namespace {

class AccountSwitch : public testing_support::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        plugins::preferences::PreferencesPlugin::registerWithRegistrar(registrar(u"PreferencesPlugin"_s));
        setAuthStateSource(&_source);
        _container = std::make_unique<kit::ProviderContainer>();
        _scope = std::make_unique<kit::ProviderScope>(_container.get());
    }
    void TearDown() override {
        _scope.reset();
        _container.reset();   // its subscriptions end while the host connection still stands
        setAuthStateSource(nullptr);
        spin(50);   // calls under way end before their clients go
        AuthService::releaseClient();   // the clients go before the host connection
        FCMService::releaseClient();
        BackendFixture::TearDown();
    }
    QString signIn(const QString& email) {
        try {
            await(AuthService::auth().createUserWithEmailAndPassword(email, u"correct horse 9"_s));
        } catch (const engine::PlatformException&) {
            await(AuthService::auth().signInWithEmailAndPassword(email, u"correct horse 9"_s));
        }
        const QString uid = AuthService::getUser()->uid;
        EXPECT_TRUE(spinUntil([&] { return signedInNow() == uid; }));
        return uid;
    }
    QString signedInNow() {
        const auto& state = authStateProvider().value();
        return state.hasValue() && state.value() ? state.value()->uid : QString();
    }
    QStringList topics() { return backend().messaging().topics(); }

private:
    FirebaseAuthStateSource _source;
    std::unique_ptr<kit::ProviderContainer> _container;
    std::unique_ptr<kit::ProviderScope> _scope;
};

TEST_F(AccountSwitch, TheTopicAndTheTokenFollowTheSignedInUser) {
    AccountSwitchWatch& watch = AccountSwitchWatch::instance();
    const QString ada = signIn(u"ada@example.org"_s);
    watch.shellStarted(ada);
    ASSERT_TRUE(spinUntil([&] { return topics() == QStringList{ada}; })) << topics().join(u',').toStdString();
    VornBookService::cache().store(ada, u"ada-token"_s, 0);

    // Another account signs in over Ada's (no sign-out between): Ada's topic and token go.
    const QString grace = signIn(u"grace@example.org"_s);
    EXPECT_TRUE(spinUntil([&] { return topics().isEmpty(); })) << topics().join(u',').toStdString();
    EXPECT_FALSE(VornBookService::cache().freshToken(ada, 0));
    watch.shellStarted(grace);
    EXPECT_TRUE(spinUntil([&] { return topics() == QStringList{grace}; }));

    // Signing out drops the last user's topic.
    await(AuthService::signOut());
    EXPECT_TRUE(spinUntil([&] { return topics().isEmpty(); }));
    EXPECT_TRUE(watch.subscribedUser().isEmpty());
}

TEST_F(AccountSwitch, AShellStartedAgainForTheSameUserKeepsOneTopic) {
    AccountSwitchWatch& watch = AccountSwitchWatch::instance();
    const QString ada = signIn(u"ada@example.org"_s);
    watch.shellStarted(ada);
    watch.shellStarted(ada);
    ASSERT_TRUE(spinUntil([&] { return topics() == QStringList{ada}; }));
    spin(50);
    EXPECT_EQ(topics(), QStringList{ada});
}

}  // namespace
