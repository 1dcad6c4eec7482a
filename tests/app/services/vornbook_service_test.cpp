// The notebook hand-off against the embedded backend's accounts, with the token function and the
// browser scripted so that the test sees every call and every address handed to the browser.
#include "app/services/auth_service.h"
#include "app/services/fcm_service.h"
#include "app/services/toast_service.h"
#include "app/services/vornbook_service.h"
#include "backend/settings/deployment_settings.h"
#include "engine/method_channel.h"
#include "kit/async/clock.h"
#include "kit/router/router.h"
#include "plugins/cloud_functions/protocol.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "plugins/url_launcher/protocol.h"
#include "tests/app/core/app_test_support.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/backend/support/settings_file.h"
#include "tests/support/await.h"

#include <QFile>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using test_support::await;

namespace {

// Its object name is the route path, which tells each routed page apart.
class NamedPage : public QWidget {
public:
    explicit NamedPage(const QString& name) { setObjectName(name); }
};

class VornBookTest : public testing_support::BackendFixture {
protected:
    // cache() is reached through the class and outlives a single test. Clearing it and its
    // in-flight flag keeps one test's token out of the next.
    void SetUp() override {
        BackendFixture::SetUp();
        testsupport::loadResources();
        plugins::preferences::PreferencesPlugin::registerWithRegistrar(registrar(u"PreferencesPlugin"_s));
        VornBookService::cache().clear();
        VornBookService::cache().setFetchInFlight(false);
        setNotebookHost(u"nb.example.org"_s);
        // Records each requested function name and fails on demand. Otherwise it answers "t" plus
        // the call count, then "+/&=", then the signed-in uid; for example the first call for uid
        // U gives "t1+/&=U". With answerLater set, the answer is parked in pending until the test
        // runs it.
        _functions = std::make_unique<engine::MethodChannel>(registrar(u"ScriptedFunctions"_s)->messenger(),
                                                             QString::fromLatin1(plugins::cloud_functions::kChannel));
        _functions->setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodResult& r) {
            const QVariantMap args = call.arguments.toMap();
            tokenCalls << args.value(u"name"_s).toString();
            if (failTokens) return r.error(u"internal"_s, u"token service down"_s);
            const QString token = u"t%1+/&=%2"_s.arg(tokenCalls.size()).arg(AuthService::getUser()->uid);
            if (answerLater)
                pending.append([r, token] { r.success(token); });
            else
                r.success(token);
        });
        _launcher = std::make_unique<engine::MethodChannel>(registrar(u"ScriptedBrowser"_s)->messenger(),
                                                            QString::fromLatin1(plugins::url_launcher::kChannel));
        // Records every address handed to the browser, and fails with "no browser" when failLaunch
        // is set.
        _launcher->setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodResult& r) {
            launched << call.arguments.toMap().value(u"url"_s).toString();
            if (failLaunch) return r.error(u"launch-failed"_s, u"no browser"_s);
            r.success();
        });
        // Two named routes with the app starting at /app. A guest's open must move the router to
        // /auth.
        std::vector<kit::RouteNode> routes;
        for (const QString& path : {u"/app"_s, u"/auth"_s})
            routes.push_back(kit::RouteNode::route(path, [path](const kit::RouteState&) { return new NamedPage(path); },
                                                   kit::PageKind::Plain)
                                 .named(path));
        router = std::make_unique<kit::Router>(std::move(routes), u"/app"_s);
        window = std::make_unique<testsupport::RootView>();
        auto* l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(router->rootNavigator());
        window->show();
    }
    // Order matters. The widgets go first, then a short spin lets calls in progress finish, then
    // the clients are released before the backend fixture tears down the host connection.
    void TearDown() override {
        window.reset();
        router.reset();
        spin(50);   // calls under way end before their clients go
        AuthService::releaseClient();   // the clients go before the host connection
        FCMService::releaseClient();
        BackendFixture::TearDown();
    }
    void setNotebookHost(const QString& host) {
        backend::DeploymentSettings s = backend::DeploymentSettings::defaults();
        // An empty host is allowed, which is how the no-address failure case is set up.
        s.notebookHost = host;
        ASSERT_TRUE(testing_support::writeDeploymentSettings(backend(), s));
        await(VornBookService::learnAvailability());   // as the start does
    }
    // Creates the account on first use. If creation throws, for instance because the address
    // already exists, it signs in with the same password instead.
    void signInMember(const QString& email) {
        auto& auth = AuthService::auth();
        try {
            await(auth.createUserWithEmailAndPassword(email, u"correct horse 9"_s));
        } catch (const engine::PlatformException&) {
            await(auth.signInWithEmailAndPassword(email, u"correct horse 9"_s));
        }
    }
    QWidget* page() { return router->rootNavigator()->topPage(); }
    // Gives an empty string when no toast is showing, so comparisons never dereference a null
    // toast.
    QString toast() { return ToastService::currentToast() ? ToastService::currentToast()->accessibleName() : QString(); }
    void open() { await(VornBookService::open(page())); }

    // A manual clock, so token age is set by advancing it rather than by waiting.
    kit::ScopedManualClock clock;
    std::unique_ptr<kit::Router> router;
    std::unique_ptr<testsupport::RootView> window;
    QStringList tokenCalls;
    QStringList launched;
    bool failTokens = false;
    bool failLaunch = false;
    bool answerLater = false;
    QList<std::function<void()>> pending;

private:
    std::unique_ptr<engine::MethodChannel> _functions;
    std::unique_ptr<engine::MethodChannel> _launcher;
};

// An anonymous user is told to get an account and routed to sign-in. Even a prefetch makes no
// token call, and nothing is launched.
TEST_F(VornBookTest, AGuestIsSentToSignInWithoutAnyBackendCall) {
    await(AuthService::auth().signInAnonymously());
    open();
    EXPECT_EQ(toast(), u"You need to have an account to use VornBook"_s);
    EXPECT_TRUE(spinUntil([&] { return router->location() == u"/auth"_s; }));
    await(VornBookService::prefetchToken());
    EXPECT_TRUE(tokenCalls.isEmpty());
    EXPECT_TRUE(launched.isEmpty());
}

TEST_F(VornBookTest, AMemberIsHandedOverWithThePercentEncodedToken) {
    signInMember(u"ada@example.org"_s);
    const QString uid = AuthService::getUser()->uid;
    answerLater = true;
    bool done = false;
    auto openAndNote = [&]() -> QCoro::Task<> {   // named: the coroutine keeps using its captures
        QWidget* const from = page();
        co_await VornBookService::open(from);
        done = true;
    };
    // The task is kept in a variable so it stays alive. Because the token answer is parked, the
    // waiting toast can be checked before the launch happens.
    auto run = openAndNote();
    EXPECT_EQ(toast(), u"Please wait..."_s);
    ASSERT_TRUE(spinUntil([&] { return !pending.isEmpty(); }));
    // Running the parked answer lets open go on to the browser launch.
    pending.takeFirst()();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(tokenCalls, QStringList{u"authCustomToken"_s});
    ASSERT_EQ(launched.size(), 1);
    // "+/&=" must arrive percent-encoded as %2B%2F%26%3D, followed by the uid.
    EXPECT_EQ(launched[0], u"https://nb.example.org/notebook?token=t1%2B%2F%26%3D"_s + uid);
    EXPECT_EQ(toast(), u"Opening VornBook in your browser. Please check your browser to continue."_s);
}

struct AgeCase {
    qint64 ageMs;
    int expectedCalls;
};
class TokenReuse : public VornBookTest, public ::testing::WithParamInterface<AgeCase> {};

// Prefetches at time zero, advances the clock by the case's age, then opens. A token younger than
// fifty minutes is reused; otherwise a second call is made and the launched address carries t2.
TEST_P(TokenReuse, FreshForUnderFiftyWholeMinutes) {
    signInMember(u"ada@example.org"_s);
    await(VornBookService::prefetchToken());
    ASSERT_EQ(tokenCalls.size(), 1);
    clock.advance(GetParam().ageMs);
    open();
    EXPECT_EQ(tokenCalls.size(), GetParam().expectedCalls);
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(launched[0].contains(u"token=t%1"_s.arg(GetParam().expectedCalls))) << launched[0].toStdString();
}

// The ages are 0 ms, 2 999 000 ms (49 min 59 s), 3 000 000 ms (exactly 50 min) and 10 800 000 ms
// (3 h).
INSTANTIATE_TEST_SUITE_P(Ages, TokenReuse,
                         ::testing::Values(AgeCase{0, 1}, AgeCase{49 * 60'000 + 59'000, 1}, AgeCase{50 * 60'000, 2},
                                           AgeCase{3 * 3600'000, 2}));

TEST_F(VornBookTest, PrefetchesStartedTogetherMakeOneCall) {
    signInMember(u"ada@example.org"_s);
    answerLater = true;
    int finished = 0;
    auto one = [&]() -> QCoro::Task<> {
        co_await VornBookService::prefetchToken();
        ++finished;
    };
    auto a = one();
    auto b = one();
    auto c = one();
    // Two of the three prefetches end while the single parked call is still unanswered, and the
    // third ends only once it is answered. The in-flight flag must be clear afterwards.
    ASSERT_TRUE(spinUntil([&] { return finished == 2 && pending.size() == 1; }));
    pending.takeFirst()();
    ASSERT_TRUE(spinUntil([&] { return finished == 3; }));
    EXPECT_EQ(tokenCalls.size(), 1);
    EXPECT_FALSE(VornBookService::cache().fetchInFlight());
    open();
    EXPECT_EQ(tokenCalls.size(), 1) << "the prefetched token serves the hand-off";
}

// A failed fetch clears the in-flight flag and stores no fresh token, so the next prefetch makes
// its own call and succeeds.
TEST_F(VornBookTest, AFailedPrefetchKeepsTheCacheAndLetsTheNextOneTry) {
    signInMember(u"ada@example.org"_s);
    failTokens = true;
    await(VornBookService::prefetchToken());
    EXPECT_FALSE(VornBookService::cache().fetchInFlight());
    EXPECT_FALSE(VornBookService::cache().freshToken(AuthService::getUser()->uid, clock.nowMs()));
    failTokens = false;
    await(VornBookService::prefetchToken());
    EXPECT_EQ(tokenCalls.size(), 2);
    EXPECT_TRUE(VornBookService::cache().freshToken(AuthService::getUser()->uid, clock.nowMs()));
}

struct FailureCase {
    const char* name;
    bool failTokens;
    bool failLaunch;
    bool noHost;
    const char* toastStart;
    // Makes failure output show the case name instead of raw bytes.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};
class OpenFailure : public VornBookTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure toast starts with the failure prefix followed by the error's message. An empty host
// gives only the prefix check. The success toast must never appear.
TEST_P(OpenFailure, IsReportedAndNeverAsSuccess) {
    signInMember(u"ada@example.org"_s);
    failTokens = GetParam().failTokens;
    failLaunch = GetParam().failLaunch;
    if (GetParam().noHost) setNotebookHost({});
    open();
    EXPECT_TRUE(toast().startsWith(QString::fromLatin1(GetParam().toastStart))) << toast().toStdString();
    EXPECT_NE(toast(), u"Opening VornBook in your browser. Please check your browser to continue."_s);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    ::testing::Values(FailureCase{"TokenServiceDown", true, false, false, "Failed to open VornBook: token service down"},
                      FailureCase{"BrowserLaunchFails", false, true, false, "Failed to open VornBook: no browser"},
                      FailureCase{"NoNotebookAddress", false, false, true, "Failed to open VornBook: "}),
    [](const auto& info) { return std::string(info.param.name); });

// The token cached for the first account is not reused after another account signs in. A second
// call is made, and the launched address ends with the new uid.
TEST_F(VornBookTest, AnotherAccountNeverGetsThePreviousToken) {
    signInMember(u"ada@example.org"_s);
    await(VornBookService::prefetchToken());
    await(AuthService::auth().signOut());
    signInMember(u"grace@example.org"_s);
    const QString grace = AuthService::getUser()->uid;
    open();
    EXPECT_EQ(tokenCalls.size(), 2);
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(launched[0].endsWith(grace)) << "the token made for the account signed in now";
}

}  // namespace
