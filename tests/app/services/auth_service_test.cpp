// Sign-in, sessions and backend calls against the embedded backend: what the App stores on the
// device, what it sends to the backend functions and analytics, and which errors reach the caller.
#include "tests/app/services/service_fixture.h"

#include "app/providers/firebase_auth_state_source.h"
#include "app/providers/firestore_user_doc_source.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/second_factor_sign_in.h"
#include "app/services/function_service.h"
#include "plugins/cloud_firestore/client/firestore_exception.h"
#include "plugins/preferences/client/preferences.h"
#include "backend/auth/auth_service.h"
#include "backend/auth/outbox.h"
#include "plugins/auth/client/auth_credential.h"
#include "tests/support/await.h"

#include <QRegularExpression>
#include <QUuid>

using namespace Qt::StringLiterals;
using plugins::preferences::Preferences;
using test_support::await;

namespace {

// ServiceFixture supplies the embedded backend, the recorded function calls and analytics events,
// and spinUntil. The helpers here only filter those records.
class AuthServiceTest : public app_test::ServiceFixture {
protected:
    // This reads the session id that AuthService keeps in device preferences. It is empty when
    // none is stored.
    static std::optional<QString> storedSession() { return await(AuthService::storedSessionId()); }

    // The payloads sent to one backend function, in order.
    QList<QVariantMap> payloadsOf(const QString& function) const {
        // The calls keep the order in which they were recorded, so `.last()` in the tests is the
        // most recent call of that function.
        QList<QVariantMap> out;
        for (const auto& [name, data] : functionCalls())
            if (name == function) out << data;
        return out;
    }
    // The "method" of every analytics event of that name.
    QStringList methodsOf(const QString& event) const {
        // An event that has no "method" parameter still adds an entry, as an empty string, so the
        // list's size counts every event of that name.
        QStringList out;
        for (const auto& [name, params] : analyticsEvents())
            if (name == event) out << params.value(u"method"_s).toString();
        return out;
    }
    // The platform error code a task ends with ("" when it succeeds).
    template <typename T>
    static QString errorCode(QCoro::Task<T>&& task) {
        // Only these two exception types are turned into their code. Any other exception leaves
        // the helper and fails the test. A task that succeeds gives "", so comparing against a
        // code also shows that the call failed.
        try {
            await(std::move(task));
        } catch (const engine::PlatformException& e) {
            return e.code;
        } catch (const plugins::cloud_firestore::FirestoreException& e) {
            return e.code;
        }
        return {};
    }
};

TEST_F(AuthServiceTest, GuestSignInStartsASessionWithoutWaitingForTheBackend) {
    // anonymousAuth returns as soon as the guest is signed in. The backend set-up and the login
    // event follow in the background, which is why the checks below spin.
    const auto credential = await(AuthService::anonymousAuth());
    ASSERT_TRUE(credential.user);
    EXPECT_TRUE(credential.user->isAnonymous);
    EXPECT_EQ(AuthService::getUser()->uid, credential.user->uid);

    const auto session = storedSession();
    ASSERT_TRUE(session);
    // The stored session id must parse as a random (version 4) UUID.
    EXPECT_EQ(QUuid(*session).version(), QUuid::Random);
    // The set-up call and the login event go out in the background.
    const QString sessionDoc = u"users/%1/sessions/%2"_s.arg(credential.user->uid, *session);
    // Without this wait, the backend's session document and the authSetup record could still be
    // missing when they are checked.
    ASSERT_TRUE(spinUntil([&] { return !document(sessionDoc).isEmpty(); }));
    // Exactly one authSetup call is made, and its payload is only the session id.
    EXPECT_EQ(payloadsOf(u"authSetup"_s), (QList<QVariantMap>{{{u"session"_s, *session}}}));
    ASSERT_TRUE(spinUntil([&] { return !methodsOf(u"login"_s).isEmpty(); }));
    EXPECT_EQ(methodsOf(u"login"_s), QStringList{u"anonymous"_s});
}

TEST_F(AuthServiceTest, FreshRegistrationStoresItsSessionBeforeSettingUp) {
    // Unlike guest sign-in, signUp has finished its set-up by the time it returns, so the payload
    // and the session document below are checked without spinning.
    await(AuthService::signUp(u"ada@example.org"_s, u"secret12"_s, u"Ada"_s));
    const auto user = AuthService::getUser();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->isAnonymous);
    EXPECT_EQ(user->displayName, u"Ada"_s);
    const auto session = storedSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(payloadsOf(u"authSetup"_s), (QList<QVariantMap>{{{u"session"_s, *session}}}));
    EXPECT_FALSE(document(u"users/%1/sessions/%2"_s.arg(user->uid, *session)).isEmpty());
    EXPECT_EQ(methodsOf(u"sign_up"_s), QStringList{u"email_password"_s});
}

TEST_F(AuthServiceTest, GuestWhoRegistersKeepsIdAndSession) {
    const QString guestId = await(AuthService::anonymousAuth()).user->uid;
    const auto guestSession = storedSession();
    // The guest's background set-up has to finish before the link. Only then is the single
    // authSetup call counted below known to be the guest's and not one from registration.
    ASSERT_TRUE(spinUntil([&] { return !payloadsOf(u"authSetup"_s).isEmpty(); }));

    await(AuthService::signUp(u"guest@example.org"_s, u"secret12"_s, u"Grace"_s));
    const auto user = AuthService::getUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, guestId);
    EXPECT_FALSE(user->isAnonymous);
    EXPECT_EQ(user->email, u"guest@example.org"_s);
    // The guest had no name: the one typed at registration becomes its name and the profile's.
    EXPECT_EQ(user->displayName, u"Grace"_s);
    EXPECT_EQ(document(u"users/"_s + guestId).value(u"name"_s), u"Grace"_s);
    EXPECT_EQ(storedSession(), guestSession);
    // The backend learns of the link under the guest's session, and no new session is set up.
    EXPECT_EQ(payloadsOf(u"linkedAccount"_s), (QList<QVariantMap>{{{u"session"_s, *guestSession}}}));
    // Registration made no second authSetup call; the count of one is the guest's.
    EXPECT_EQ(payloadsOf(u"authSetup"_s).size(), 1);
    // The account's sessions collection holds only the guest's session document.
    EXPECT_EQ(documentIds(u"users/%1/sessions"_s.arg(guestId)), QStringList{*guestSession});
    EXPECT_EQ(methodsOf(u"sign_up"_s), QStringList{u"link_email_password"_s});
}

TEST_F(AuthServiceTest, EverySignInReplacesTheSessionAndSignOutRemovesIt) {
    await(AuthService::signUp(u"lin@example.org"_s, u"secret12"_s, u"Lin"_s));
    const auto first = storedSession();
    ASSERT_TRUE(first);

    // Signing out clears the stored session on the device. The sign_out event is sent in the
    // background, hence the wait below.
    await(AuthService::signOut());
    EXPECT_FALSE(AuthService::getUser());
    EXPECT_FALSE(storedSession());
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& [name, params] : analyticsEvents())
            if (name == u"sign_out"_s) return true;
        return false;
    }));

    const auto credential = await(AuthService::login(u"lin@example.org"_s, u"secret12"_s));
    const auto second = storedSession();
    ASSERT_TRUE(second);
    // Each sign-in gets a fresh session id.
    EXPECT_NE(*second, *first);
    EXPECT_EQ(payloadsOf(u"authSetup"_s).last(), (QVariantMap{{u"session"_s, *second}}));
    EXPECT_EQ(methodsOf(u"login"_s), QStringList{u"email_password"_s});
    // There are two session documents: signing out removed the stored id on the device, but the
    // first session's document remains in the backend.
    EXPECT_EQ(documentIds(u"users/%1/sessions"_s.arg(credential.user->uid)).size(), 2);
}

// ---- The session added to calls --------------------------------------------------------------------

struct SessionCase {
    // `stored` is the session id written to preferences beforehand (none when empty). `json` is
    // the data the caller passes (none when empty). `sent` is the exact payload the backend must
    // receive.
    const char* name;
    std::optional<QString> stored;
    std::optional<QVariantMap> json;
    QVariantMap sent;
};
// GoogleTest prints the case's name instead of its bytes when reporting a failure.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class CallFunctionSession : public AuthServiceTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(CallFunctionSession, AddsTheStoredSessionUnlessGiven) {
    const SessionCase& c = GetParam();
    // The value is written under the same key AuthService reads, so callFunction finds it as the
    // stored session.
    if (c.stored) await(Preferences::set(QString::fromLatin1(AuthService::kSessionIdKey), *c.stored));
    // Nobody is signed in, so the backend refuses all but a warm-up; what matters is what was sent.
    errorCode(FunctionService::callFunction(u"linkedAccount"_s, c.json));
    // Exactly one recorded call, so callFunction made a single attempt for this function.
    ASSERT_EQ(payloadsOf(u"linkedAccount"_s).size(), 1);
    EXPECT_EQ(payloadsOf(u"linkedAccount"_s).first(), c.sent);
}

// For example, stored "s-1" with no data sends {session: "s-1"}. A caller's own "session" key is
// kept over the stored one. With neither a stored session nor data, the payload is an empty map.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallFunctionSession,
    ::testing::Values(
        SessionCase{"NoDataStoredSession", u"s-1"_s, std::nullopt, {{u"session"_s, u"s-1"_s}}},
        SessionCase{"DataAndStoredSession", u"s-1"_s, QVariantMap{{u"threadId"_s, u"t1"_s}},
                    {{u"threadId"_s, u"t1"_s}, {u"session"_s, u"s-1"_s}}},
        SessionCase{"CallersSessionWins", u"s-1"_s, QVariantMap{{u"session"_s, u"other"_s}}, {{u"session"_s, u"other"_s}}},
        SessionCase{"NoStoredSession", std::nullopt, QVariantMap{{u"isWarm"_s, true}}, {{u"isWarm"_s, true}}},
        SessionCase{"NothingAtAll", std::nullopt, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Failures ---------------------------------------------------------------------------------------

TEST_F(AuthServiceTest, AccountErrorsReachTheCallerAndKeepTheSession) {
    await(AuthService::signUp(u"taken@example.org"_s, u"secret12"_s, u"Taken"_s));
    const auto session = storedSession();
    await(AuthService::signOut());
    // The session is put back after signing out. The failing calls below must leave this stored
    // value untouched.
    await(Preferences::set(QString::fromLatin1(AuthService::kSessionIdKey), *session));

    EXPECT_EQ(errorCode(AuthService::login(u"taken@example.org"_s, u"wrong-one"_s)), u"wrong-password"_s);
    // An unknown address gets the same code as a wrong password for a known one.
    EXPECT_EQ(errorCode(AuthService::login(u"nobody@example.org"_s, u"secret12"_s)), u"wrong-password"_s);
    EXPECT_EQ(errorCode(AuthService::signUp(u"taken@example.org"_s, u"secret12"_s, u"Again"_s)),
              u"email-already-in-use"_s);
    // Apple is not offered by this system's account service.
    EXPECT_EQ(errorCode(AuthService::signInWithApple()), u"operation-not-allowed"_s);
    // None of the failures replaced or removed the stored session.
    EXPECT_EQ(storedSession(), session);
    // None of them ran a set-up either; the one call is the registration's.
    EXPECT_EQ(payloadsOf(u"authSetup"_s).size(), 1);
}

TEST_F(AuthServiceTest, GoogleFailureAnswersNoneAndLeavesTheGuestSignedIn) {
    const QString guestId = await(AuthService::anonymousAuth()).user->uid;
    const auto session = storedSession();

    // Neither Google call throws. Each answers an empty result, and the guest stays signed in with
    // the same uid and session.
    EXPECT_FALSE(await(AuthService::signInWithGoogle()));
    EXPECT_FALSE(await(AuthService::getGoogleAccessToken()));
    ASSERT_TRUE(AuthService::getUser());
    EXPECT_EQ(AuthService::getUser()->uid, guestId);
    EXPECT_EQ(storedSession(), session);
    // At most the guest's own login event is present, so the failed Google attempts logged no
    // login.
    EXPECT_TRUE(methodsOf(u"login"_s).size() <= 1);  // only the guest's own
}

TEST_F(AuthServiceTest, UpdateUserChangesOnlyTheGivenKeysOfAnExistingProfile) {
    await(AuthService::signUp(u"kim@example.org"_s, u"secret12"_s, u"Kim"_s));
    const QString uid = AuthService::getUser()->uid;
    // updateUser writes only the given keys into the existing profile, so the e-mail written at
    // registration survives.
    await(AuthService::updateUser({{u"nickname"_s, u"K"_s}, {u"tone"_s, qint64(40)}}));
    const QVariantMap profile = document(u"users/"_s + uid);
    EXPECT_EQ(profile.value(u"nickname"_s), u"K"_s);
    EXPECT_EQ(profile.value(u"tone"_s).toLongLong(), 40);
    EXPECT_EQ(profile.value(u"email"_s), u"kim@example.org"_s);  // untouched

    // A guest signed in without the set-up has no profile document yet.
    await(AuthService::signOut());
    // This signs in through the raw auth client, bypassing AuthService::anonymousAuth. No set-up
    // creates users/<uid>, so updateUser fails with not-found instead of creating the document.
    await(AuthService::auth().signInAnonymously());
    EXPECT_EQ(errorCode(AuthService::updateUser({{u"nickname"_s, u"G"_s}})), u"not-found"_s);
}

TEST_F(AuthServiceTest, NameAndPhotoChangeOnlyWithASignedInUser) {
    await(AuthService::updateDisplayName(u"Nobody"_s));
    await(AuthService::updatePhotoURL(u"https://example.org/p.png"_s));
    // tap() records every call sent over the channels. With nobody signed in, neither update may
    // send updateProfile.
    for (const auto& call : tap().calls) EXPECT_NE(call.method, u"updateProfile"_s);

    await(AuthService::anonymousAuth());
    await(AuthService::updateDisplayName(u"Guest Name"_s));
    await(AuthService::updatePhotoURL(u"https://example.org/p.png"_s));
    EXPECT_EQ(AuthService::getUser()->displayName, u"Guest Name"_s);
    EXPECT_EQ(AuthService::getUser()->photoURL, u"https://example.org/p.png"_s);
}

TEST_F(AuthServiceTest, PasswordResetIsRequestedAndCountedWithoutTheAddress) {
    await(AuthService::signUp(u"reset@example.org"_s, u"secret12"_s, u"R"_s));
    // The address has blanks around it. The outbox entry's "to" shows it was trimmed before the
    // request.
    await(AuthService::sendPasswordReset(u" reset@example.org  "_s));
    const auto mail = backend().outbox().entries().last();
    EXPECT_EQ(mail.value(u"to"_s), u"reset@example.org"_s);
    std::optional<QVariantMap> params;
    // The loop keeps the parameters of the last forgot_password event seen.
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& [name, p] : analyticsEvents())
            if (name == u"forgot_password"_s) params = p;
        return params.has_value();
    }));
    EXPECT_FALSE(params->contains(u"email"_s));
    // No parameter of any analytics event may carry the address, not just the forgot_password
    // event's.
    for (const auto& [name, p] : analyticsEvents())
        for (const QVariant& value : p) EXPECT_FALSE(value.toString().contains(u"reset@"_s)) << name.toStdString();
    EXPECT_EQ(errorCode(AuthService::sendPasswordReset(u"not-an-address"_s)), u"invalid-email"_s);
}

// ---- The second factor ----------------------------------------------------------------------------

class SecondFactorTest : public AuthServiceTest {
protected:
    // The outbox is searched from its newest entry, so the code comes from the most recent SMS.
    // The code is the first standalone run of six digits in its body, and the result is empty when
    // no SMS was sent.
    QString lastSmsCode() {
        const auto entries = backend().outbox().entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->value(u"kind"_s) == u"sms"_s)
                return QRegularExpression(u"\\b(\\d{6})\\b"_s).match(it->value(u"body"_s).toString()).captured(1);
        return {};
    }
    // An account with an enrolled phone, signed out; then a login that stops at the second factor
    // and a code sent for its first hint.
    void SetUp() override {
        // The order matters. Enrolment needs a signed-in user and a multi-factor session. The SMS
        // code from the outbox completes it. Only after signing out does a password login stop at
        // the second factor.
        AuthServiceTest::SetUp();
        await(AuthService::signUp(u"mfa@example.org"_s, u"secret12"_s, u"M"_s));
        uid = AuthService::getUser()->uid;
        const auto session = await(AuthService::auth().getMultiFactorSession());
        const QString enrolId = await(AuthService::auth().verifyPhoneNumberForEnrollment(session, u"+15551234567"_s));
        const auto assertion = plugins::auth::PhoneMultiFactorGenerator::getAssertion(
            plugins::auth::PhoneAuthProvider::credential(enrolId, lastSmsCode()));
        await(AuthService::auth().enrollFactor(assertion, u"Phone"_s));
        await(AuthService::signOut());
        // The login must throw the multi-factor exception carrying the resolver; returning
        // normally fails the set-up.
        try {
            await(AuthService::login(u"mfa@example.org"_s, u"secret12"_s));
            FAIL() << "no second factor asked";
        } catch (const plugins::auth::FirebaseAuthMultiFactorException& e) {
            resolver = e.resolver;
        }
        ASSERT_FALSE(resolver.hints().isEmpty());
        // A code is sent for the first enrolled hint, and its SMS becomes `code`.
        verificationId = await(AuthService::auth().verifyPhoneNumber(resolver.session(), resolver.hints().first()));
        code = lastSmsCode();
        ASSERT_EQ(code.size(), 6);
        // This count is the baseline. The tests compare against it to show that a failed
        // second-factor attempt makes no authSetup call.
        setupsBefore = payloadsOf(u"authSetup"_s).size();
    }
    // Returns the failure's code and message, or two empty strings when the code was accepted and
    // the login finished.
    std::pair<QString, QString> failureOf(const QString& tried) {
        try {
            await(resolveSecondFactor(resolver, verificationId, tried));
        } catch (const engine::PlatformException& e) {
            return {e.code, e.message};
        }
        return {};
    }
    // Always six digits and always different from the real code: if the real code is 000000,
    // 111111 is used.
    QString wrongCode() const { return code == u"000000"_s ? u"111111"_s : u"000000"_s; }
    QString uid;
    plugins::auth::MultiFactorResolver resolver;
    QString verificationId;
    QString code;
    qsizetype setupsBefore = 0;
};

TEST_F(SecondFactorTest, TheRightCodeFinishesTheLoginWithANewSession) {
    EXPECT_FALSE(storedSession()) << "signed out, and the stopped login set up nothing";
    // A wrong code fails, but the resolver and verification id stay usable; the right code below
    // still finishes the login.
    EXPECT_EQ(failureOf(wrongCode()).first, u"invalid-verification-code"_s);
    EXPECT_FALSE(AuthService::getUser());
    EXPECT_EQ(payloadsOf(u"authSetup"_s).size(), setupsBefore);

    const auto credential = await(resolveSecondFactor(resolver, verificationId, code));
    ASSERT_TRUE(credential.user);
    EXPECT_EQ(credential.user->uid, uid);
    const auto session = storedSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(payloadsOf(u"authSetup"_s).last(), (QVariantMap{{u"session"_s, *session}}));
    // The sign-in is in the account's sessions list, active.
    EXPECT_EQ(document(u"users/%1/sessions/%2"_s.arg(uid, *session)).value(u"isActive"_s), true);
    // Only one email_password login event: registration logs sign_up, and the stopped login logged
    // none.
    EXPECT_EQ(methodsOf(u"login"_s).count(u"email_password"_s), 1);
}

// What went wrong with a right-looking code comes from the account service, not a text that blames
// the code.
struct CodeFailure {
    const char* name;
    // `before` picks how the real code is made unusable before it is tried.
    enum class Before { Expire, BurnByWrongTries } before;
    const char* code;
    const char* message;
};
void PrintTo(const CodeFailure& c, std::ostream* os) { *os << c.name; }
class SecondFactorFailure : public SecondFactorTest, public ::testing::WithParamInterface<CodeFailure> {};

TEST_P(SecondFactorFailure, CarriesTheServicesMessage) {
    // Expire moves the backend clock 1 ms past the code's lifetime. Burning spends every allowed
    // attempt on wrong codes, after which even the right code is refused.
    if (GetParam().before == CodeFailure::Before::Expire) clock().advance(backend::AuthService::kCodeLifetimeMs + 1);
    else
        for (int i = 0; i < backend::AuthService::kMaxCodeAttempts; ++i) failureOf(wrongCode());
    // Only now is the real code tried, after it was expired or burnt.
    const auto [failure, message] = failureOf(code);
    EXPECT_EQ(failure, QString::fromLatin1(GetParam().code));
    // The service's message is compared word for word.
    EXPECT_EQ(message, QString::fromUtf8(GetParam().message));
    EXPECT_FALSE(AuthService::getUser());
    EXPECT_FALSE(storedSession());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondFactorFailure,
    ::testing::Values(
        CodeFailure{"ExpiredCodeOfAStaleSession",
                    CodeFailure::Before::Expire,
                    "invalid-multi-factor-session", "The second-factor session is not valid or has expired."},
        CodeFailure{"BurntByWrongTries",
                    CodeFailure::Before::BurnByWrongTries,
                    "invalid-verification-id", "This code can no longer be used. Ask for a new one."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The providers over the real clients ------------------------------------------------------------

TEST_F(AuthServiceTest, ProvidersFollowTheSignedInUserAndTheProfile) {
    // Real sources over the plugin clients, installed for the providers. The inner block destroys
    // the container before the sources are unset and go out of scope.
    FirebaseAuthStateSource authSource;
    FirestoreUserDocSource docSource;
    setAuthStateSource(&authSource);
    setUserDocSource(&docSource);
    {
        kit::ProviderContainer container;
        auto& auth = container.node(authStateProvider);
        auto& profile = container.node(userDocStreamProvider);
        // The first value arrives asynchronously. A null user inside it means nobody is signed in
        // yet.
        ASSERT_TRUE(spinUntil([&] { return auth.value().hasValue(); }));
        EXPECT_FALSE(auth.value().value());  // nobody yet

        await(AuthService::signUp(u"pat@example.org"_s, u"secret12"_s, u"Pat"_s));
        const QString uid = AuthService::getUser()->uid;
        ASSERT_TRUE(spinUntil([&] { return auth.value().hasValue() && auth.value().value(); }));
        EXPECT_EQ(auth.value().value()->uid, uid);
        EXPECT_FALSE(auth.value().value()->isAnonymous);

        // The profile stream follows the signed-in user's document, whose id is the uid.
        ASSERT_TRUE(spinUntil([&] { return profile.value().hasValue() && profile.value().value(); }));
        EXPECT_EQ(profile.value().value()->id, uid);
        await(AuthService::updateUser({{u"nickname"_s, u"P"_s}}));
        ASSERT_TRUE(spinUntil([&] {
            // valueOrNull is null while the stream is loading, and the inner pointer is null when
            // there is no profile. Both are checked before reading the nickname.
            const auto& p = profile.value().valueOrNull();
            return p && *p && (*p)->nickname == u"P"_s;
        }));

        await(AuthService::signOut());
        ASSERT_TRUE(spinUntil([&] { return auth.value().hasValue() && !auth.value().value(); }));
        // Once nobody is signed in, the profile stream answers null too.
        ASSERT_TRUE(spinUntil([&] { return profile.value().hasValue() && !profile.value().value(); }));

        // A guest who registers keeps its id but is a guest no more: the state says so at once (the app bar
        // and the side bar stop offering to sign up).
        await(AuthService::anonymousAuth());
        ASSERT_TRUE(spinUntil([&] { return auth.value().hasValue() && auth.value().value(); }));
        const QString guest = auth.value().value()->uid;
        EXPECT_TRUE(auth.value().value()->isAnonymous);
        await(AuthService::signUp(u"kofi@example.org"_s, u"Secret-123"_s, u"Kofi"_s));
        // The same uid is kept, and the state updates to not anonymous without a new sign-in.
        EXPECT_TRUE(spinUntil([&] { return auth.value().hasValue() && auth.value().value() && !auth.value().value()->isAnonymous; }));
        EXPECT_EQ(auth.value().value()->uid, guest);
    }
    // Clearing the sources after the container is gone leaves no provider holding the stack
    // objects.
    setAuthStateSource(nullptr);
    setUserDocSource(nullptr);
}

}  // namespace
