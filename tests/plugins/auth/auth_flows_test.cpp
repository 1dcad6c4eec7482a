// Authentication through the real channels: guest linking, the service's error codes, recent sign-in,
// the SMS second factor, password reset, the state stream and a restart.
#include "backend/auth/auth_service.h"
#include "backend/auth/outbox.h"
#include "backend/auth/password_hasher.h"
#include "backend/common/sqlite_db.h"
#include "plugins/auth/client/firebase_auth.h"
#include "plugins/apple_sign_in/client/apple_sign_in_client.h"
#include "plugins/google_sign_in/client/google_sign_in_client.h"
#include "tests/backend/support/backend_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using plugins::auth::EmailAuthProvider;
using plugins::auth::FirebaseAuth;
using plugins::auth::FirebaseAuthMultiFactorException;
using plugins::auth::PhoneAuthProvider;
using plugins::auth::PhoneMultiFactorGenerator;
using plugins::auth::User;

namespace {

// Fixture for every test here: each test gets a new FirebaseAuth client built on the fixture's app
// messenger, and the helpers below drive the backend's outbox, clock and restarts through that
// client.
class AuthFlows : public testing_support::BackendFixture {
protected:
    void SetUp() override {
        // The base fixture must be set up first, because the client is constructed from its
        // appMessenger().
        BackendFixture::SetUp();
        auth = std::make_unique<FirebaseAuth>(appMessenger());
    }
    void TearDown() override {
        // The client is released before the base fixture tears down, which is the reverse of the
        // order in SetUp.
        auth.reset();
        BackendFixture::TearDown();
    }
    // Drops the client, restarts the backend, then builds a new client. Tests use this to check
    // that counters, locks and the signed-in user are kept by the backend and not by the old
    // client. The new client reports no current user until it asks (see
    // SignedInUserAndProfileSurviveARestart).
    void restartAll() {
        auth.reset();
        restart();
        auth = std::make_unique<FirebaseAuth>(appMessenger());
    }
    // The last SMS code written to the outbox.
    QString lastSmsCode() {
        // Entries are walked newest first, so a later send hides codes from enrolment or from
        // earlier sends. The regex captures the first standalone run of six digits in that SMS
        // body. If the newest SMS holds no such run, the result is an empty string.
        const auto entries = backend().outbox().entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->value(u"kind"_s) == u"sms"_s)
                return QRegularExpression(u"\\b(\\d{6})\\b"_s).match(it->value(u"body"_s).toString()).captured(1);
        // With no SMS in the outbox at all, the empty result only shows up later, as a refused
        // credential.
        return {};
    }
    // An account with a phone second factor, signed out afterwards.
    void makeAccountWithPhone(const QString& email, const QString& password, const QString& phone) {
        // Registration leaves the new user signed in, which enrolment needs. After that the order
        // is fixed: get a session, send the enrolment SMS, then enrol with the verification id and
        // the code just read from the outbox.
        wait(auth->createUserWithEmailAndPassword(email, password));
        const auto session = wait(auth->getMultiFactorSession());
        const QString id = wait(auth->verifyPhoneNumberForEnrollment(session, phone));
        wait(auth->enrollFactor(PhoneMultiFactorGenerator::getAssertion(PhoneAuthProvider::credential(id, lastSmsCode())),
                                u"My phone"_s));
        // Signing out makes the next password sign-in for this account stop at the second factor.
        wait(auth->signOut());
    }
    // Returns the multi-factor exception, whose resolver finishes the sign-in. If the password
    // sign-in succeeds instead, the test failure is recorded and an exception is thrown so the
    // caller stops. Exceptions of any other type pass through unchanged.
    FirebaseAuthMultiFactorException secondFactorRequired(const QString& email, const QString& password) {
        try {
            wait(auth->signInWithEmailAndPassword(email, password));
        } catch (const FirebaseAuthMultiFactorException& e) {
            return e;
        }
        ADD_FAILURE() << "no second factor asked";
        throw std::runtime_error("no second factor");
    }
    std::unique_ptr<FirebaseAuth> auth;
};

// A mixed-case address goes in, and the test expects the lower-cased form back as the account's
// email.
TEST_F(AuthFlows, GuestLinkedToAnEmailKeepsItsUid) {
    const auto guest = wait(auth->signInAnonymously());
    ASSERT_TRUE(guest.user);
    EXPECT_TRUE(guest.user->isAnonymous);
    EXPECT_TRUE(guest.additionalUserInfo.isNewUser);

    const auto linked = wait(auth->linkWithCredential(EmailAuthProvider::credential(u"Ada@Example.org"_s, u"secret1"_s)));
    ASSERT_TRUE(linked.user);
    // Linking upgrades the guest in place: the uid stays the same and only the anonymous flag
    // changes.
    EXPECT_EQ(linked.user->uid, guest.user->uid);
    EXPECT_FALSE(linked.user->isAnonymous);
    EXPECT_EQ(linked.user->email, u"ada@example.org"_s);
    EXPECT_EQ(auth->currentUser()->uid, guest.user->uid);

    // The linked account signs in again with the same uid; linking twice is refused.
    EXPECT_EQ(errorOf(auth->linkWithCredential(EmailAuthProvider::credential(u"b@example.org"_s, u"secret1"_s))),
              u"provider-already-linked"_s);
    // After signing out, a password sign-in reaches the same uid, so the link was stored by the
    // backend and not only by the client.
    wait(auth->signOut());
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(wait(auth->signInWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s)).user->uid, guest.user->uid);
}

// One row of the error table: name becomes the test-name suffix, action makes one call on the
// client, and code is the error code the call must carry.
struct ErrorCase {
    const char* name;
    std::function<QCoro::Task<plugins::auth::UserCredential>(FirebaseAuth&)> action;
    const char* code;
};
class AuthErrors : public AuthFlows, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(AuthErrors, CarryTheServiceCode) {
    wait(auth->createUserWithEmailAndPassword(u"taken@example.org"_s, u"right-password"_s));
    wait(auth->signOut());
    EXPECT_EQ(errorOf(GetParam().action(*auth)), QString::fromLatin1(GetParam().code));
    EXPECT_FALSE(auth->currentUser()) << "a failed sign-in signs nobody in";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthErrors,
    ::testing::Values(
        ErrorCase{"WrongPassword", [](FirebaseAuth& a) { return a.signInWithEmailAndPassword(u"taken@example.org"_s, u"wrong-password"_s); }, "wrong-password"},
        ErrorCase{"EmptyPassword", [](FirebaseAuth& a) { return a.signInWithEmailAndPassword(u"taken@example.org"_s, u""_s); }, "wrong-password"},
        ErrorCase{"UnknownUser", [](FirebaseAuth& a) { return a.signInWithEmailAndPassword(u"nobody@example.org"_s, u"whatever1"_s); }, "wrong-password"},
        ErrorCase{"BadAddress", [](FirebaseAuth& a) { return a.signInWithEmailAndPassword(u"not-an-address"_s, u"whatever1"_s); }, "invalid-email"},
        ErrorCase{"SingleLabelDomain", [](FirebaseAuth& a) { return a.createUserWithEmailAndPassword(u"a@localhost"_s, u"whatever1"_s); }, "invalid-email"},
        ErrorCase{"DuplicateEmail", [](FirebaseAuth& a) { return a.createUserWithEmailAndPassword(u"TAKEN@example.org"_s, u"another1"_s); }, "email-already-in-use"},
        ErrorCase{"WeakPassword", [](FirebaseAuth& a) { return a.createUserWithEmailAndPassword(u"new@example.org"_s, u"12345"_s); }, "weak-password"},
        ErrorCase{"AppleProvider", [](FirebaseAuth& a) { return a.signInWithProvider(u"apple.com"_s); }, "operation-not-allowed"},
        ErrorCase{"LinkWithoutUser", [](FirebaseAuth& a) { return a.linkWithCredential(EmailAuthProvider::credential(u"x@example.org"_s, u"secret1"_s)); }, "no-current-user"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthFlows, LinkingAGuestToATakenEmailFailsAndKeepsTheGuest) {
    // The registered account is made first, so the guest that signs in next replaces it as the
    // current user.
    wait(auth->createUserWithEmailAndPassword(u"taken@example.org"_s, u"right-password"_s));
    const QString guest = wait(auth->signInAnonymously()).user->uid;
    EXPECT_EQ(errorOf(auth->linkWithCredential(EmailAuthProvider::credential(u"taken@example.org"_s, u"secret1"_s))),
              u"email-already-in-use"_s);
    // reload() asks the backend again, so the test sees the stored guest and not a copy cached by
    // the client.
    EXPECT_TRUE(wait(auth->reload())->isAnonymous);
    EXPECT_EQ(auth->currentUser()->uid, guest);
}

// Whether an address has an account must not show in a sign-in's answer: an unknown address gets the
// wrong password's code and message, and is throttled alike.
struct UnknownCase {
    // Test-name suffix.
    const char* name;
    // Address tried on every attempt, known or unknown.
    const char* email;
    const char* rightPassword;  // the one that works after the throttle window (none for an unknown address)
};
class WrongCredentials : public AuthFlows, public ::testing::WithParamInterface<UnknownCase> {
protected:
    // Returns the code and message of a failed sign-in as a pair. A successful sign-in returns an
    // empty pair, so it compares unequal to any failure. Exceptions other than PlatformException
    // propagate.
    std::pair<QString, QString> failureOf(const QString& email, const QString& password) {
        try {
            wait(auth->signInWithEmailAndPassword(email, password));
        } catch (const engine::PlatformException& e) {
            return {e.code, e.message};
        }
        return {};
    }
};

TEST_P(WrongCredentials, LookAlikeAndAreThrottledAlike) {
    wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s));
    wait(auth->signOut());
    const QString email = QString::fromLatin1(GetParam().email);
    // The first failure sets the code and message that every later try must match exactly.
    const auto first = failureOf(email, u"nope-nope"_s);
    EXPECT_EQ(first.first, u"wrong-password"_s);
    EXPECT_EQ(first.second, u"The e-mail address or the password is wrong."_s);
    // With the first try above, this loop makes kMaxPasswordFailures failed tries in all. For
    // example, with a limit of 5, tries 2 to 5 run here and the restart comes at i == 2, the third
    // try.
    for (int i = 1; i < backend::AuthService::kMaxPasswordFailures; ++i) {
        const bool restarted = i == backend::AuthService::kMaxPasswordFailures / 2;
        if (restarted) restartAll();  // a restart renews nothing
        // Each try costs one argon2id check, for a known address as for an unknown one (the first
        // try of a run also makes the stand-in hash once).
        const int before = backend::password::computations();
        // Equality of the pairs means each try gives the same code and the same message, the
        // restart included.
        ASSERT_EQ(failureOf(email, u"nope-nope"_s), first) << "try " << i + 1;
        if (!restarted) {
            // The cost check is skipped for the try just after the restart.
            EXPECT_EQ(backend::password::computations() - before, 1) << "try " << i + 1;
        }
    }
    // This try uses the correct password for the known address, yet it must still be refused: once
    // throttled, even the right password gets too-many-requests.
    const auto throttled = failureOf(email, QString::fromLatin1(GetParam().rightPassword));
    EXPECT_EQ(throttled.first, u"too-many-requests"_s);
    EXPECT_EQ(throttled.second, u"Too many failed attempts. Try again later."_s);
    EXPECT_FALSE(auth->currentUser());
    // Another address is not held up by this one's failures.
    EXPECT_EQ(errorOf(auth->signInWithEmailAndPassword(u"ada2@example.org"_s, u"x"_s)), u"wrong-password"_s);
    // Sixteen minutes is expected to lie past the throttle window, so the correct password works
    // again.
    clock().advance(16 * 60 * 1000);
    const QString after = errorOf(auth->signInWithEmailAndPassword(email, QString::fromLatin1(GetParam().rightPassword)));
    // After the window, the known address signs in (an empty code), while the unknown address
    // still gets wrong-password because no account exists behind it.
    EXPECT_EQ(after, QString::fromLatin1(email == u"ada@example.org"_s ? "" : "wrong-password"));
}

// Both rows pass "secret1". Only the known address has an account for it to open.
INSTANTIATE_TEST_SUITE_P(Cases, WrongCredentials,
                         ::testing::Values(UnknownCase{"KnownAddress", "ada@example.org", "secret1"},
                                           UnknownCase{"UnknownAddress", "nobody@example.org", "secret1"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RecentCase {
    const char* name;
    // Milliseconds the clock moves on after registration, which is also the sign-in time.
    qint64 ageMs;
    // Expected code from updatePassword; an empty string means the change is allowed.
    const char* code;
};
class PasswordChange : public AuthFlows, public ::testing::WithParamInterface<RecentCase> {};

TEST_P(PasswordChange, NeedsASignInOfTheLastFiveMinutes) {
    wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s));
    // Registration counts as the sign-in, so ageMs is measured from account creation.
    clock().advance(GetParam().ageMs);
    EXPECT_EQ(errorOf([&]() -> QCoro::Task<int> { co_await auth->updatePassword(u"secret2"_s); co_return 0; }()),
              QString::fromLatin1(GetParam().code));
}

// The boundary is inclusive: exactly 300000 ms still passes, and 301000 ms is refused.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordChange,
                         ::testing::Values(RecentCase{"Fresh", 60 * 1000, ""},
                                           RecentCase{"ExactlyFiveMinutes", 5 * 60 * 1000, ""},
                                           RecentCase{"Stale", 5 * 60 * 1000 + 1000, "requires-recent-login"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthFlows, ReauthenticationLiftsTheStaleRefusal) {
    wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s));
    // Ten minutes makes the sign-in stale.
    clock().advance(10 * 60 * 1000);
    ASSERT_EQ(errorOf([&]() -> QCoro::Task<int> { co_await auth->updatePassword(u"secret2"_s); co_return 0; }()),
              u"requires-recent-login"_s);
    // A failed reauthentication must not refresh the sign-in time. Only the correct one below
    // lifts the refusal.
    EXPECT_EQ(errorOf(auth->reauthenticateWithCredential(EmailAuthProvider::credential(u"ada@example.org"_s, u"bad-one"_s))),
              u"wrong-password"_s);
    wait(auth->reauthenticateWithCredential(EmailAuthProvider::credential(u"ada@example.org"_s, u"secret1"_s)));
    wait(auth->updatePassword(u"secret2"_s));
    wait(auth->signOut());
    // Both checks run while signed out, so they test the stored password: the old one fails and
    // the new one works.
    EXPECT_EQ(errorOf(auth->signInWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s)), u"wrong-password"_s);
    EXPECT_EQ(errorOf(auth->signInWithEmailAndPassword(u"ada@example.org"_s, u"secret2"_s)), u""_s);
}

TEST_F(AuthFlows, SmsSecondFactorResolvesOnlyWithTheRightCode) {
    makeAccountWithPhone(u"ada@example.org"_s, u"secret1"_s, u"+15551234567"_s);
    const auto mfa = secondFactorRequired(u"ada@example.org"_s, u"secret1"_s);
    // The multi-factor exception leaves nobody signed in.
    EXPECT_FALSE(auth->currentUser()) << "not signed in before the second factor";
    ASSERT_EQ(mfa.resolver.hints().size(), 1);
    EXPECT_EQ(mfa.resolver.hints()[0].factorId, u"phone"_s);
    // The hint masks the number and shows only its last four digits.
    EXPECT_EQ(mfa.resolver.hints()[0].phoneNumber, u"********4567"_s);

    // This sends a new SMS, so lastSmsCode now returns the sign-in code and not the enrolment
    // code.
    const QString id = wait(auth->verifyPhoneNumber(mfa.resolver.session(), mfa.resolver.hints()[0]));
    const QString code = lastSmsCode();
    ASSERT_EQ(code.size(), 6);
    // The wrong guess is any six digits that differ from the real code: "000000", unless that is
    // the real code, in which case "111111".
    const QString wrong = code == u"000000"_s ? u"111111"_s : u"000000"_s;
    EXPECT_EQ(errorOf(mfa.resolver.resolveSignIn(PhoneMultiFactorGenerator::getAssertion(PhoneAuthProvider::credential(id, wrong)))),
              u"invalid-verification-code"_s);
    EXPECT_FALSE(auth->currentUser());
    const auto signedIn =
        wait(mfa.resolver.resolveSignIn(PhoneMultiFactorGenerator::getAssertion(PhoneAuthProvider::credential(id, code))));
    EXPECT_EQ(signedIn.user->email, u"ada@example.org"_s);
    EXPECT_EQ(auth->currentUser()->email, u"ada@example.org"_s);
    // A code is good for one sign-in only.
    EXPECT_EQ(errorOf(mfa.resolver.resolveSignIn(PhoneMultiFactorGenerator::getAssertion(PhoneAuthProvider::credential(id, code)))),
              u"invalid-multi-factor-session"_s);
}

TEST_F(AuthFlows, SmsCodesExpireAndStopAfterTooManyWrongTries) {
    makeAccountWithPhone(u"ada@example.org"_s, u"secret1"_s, u"+15551234567"_s);
    auto mfa = secondFactorRequired(u"ada@example.org"_s, u"secret1"_s);
    QString id = wait(auth->verifyPhoneNumber(mfa.resolver.session(), mfa.resolver.hints()[0]));
    QString code = lastSmsCode();
    const QString wrong = code == u"000000"_s ? u"111111"_s : u"000000"_s;
    // The lambda captures id and mfa by reference, so it uses whichever verification the test
    // reassigned last.
    auto attempt = [&](const QString& c) {
        return errorOf(mfa.resolver.resolveSignIn(PhoneMultiFactorGenerator::getAssertion(PhoneAuthProvider::credential(id, c))));
    };
    // With kMaxCodeAttempts at 5, for example, tries 1 to 4 get invalid-verification-code and the
    // fifth gets too-many-requests.
    for (int i = 1; i < backend::AuthService::kMaxCodeAttempts; ++i) ASSERT_EQ(attempt(wrong), u"invalid-verification-code"_s);
    EXPECT_EQ(attempt(wrong), u"too-many-requests"_s);
    // After the limit, the verification itself is void, so even the correct code is refused with a
    // verification-id error.
    EXPECT_EQ(attempt(code), u"invalid-verification-id"_s) << "the burnt verification stays burnt";

    // The second part starts over with a fresh sign-in and a fresh code, so only the expiry can
    // refuse it.
    mfa = secondFactorRequired(u"ada@example.org"_s, u"secret1"_s);
    id = wait(auth->verifyPhoneNumber(mfa.resolver.session(), mfa.resolver.hints()[0]));
    code = lastSmsCode();
    // One millisecond past the code's lifetime. Only the failure is checked, not which code it
    // carries.
    clock().advance(backend::AuthService::kCodeLifetimeMs + 1);
    EXPECT_NE(attempt(code), u""_s);
    EXPECT_FALSE(auth->currentUser());
}

// Guessing is bounded per account, not per code: fresh sign-ins, fresh codes and restarts of the
// program do not renew the budget, and a restart does not lift the lock.
TEST_F(AuthFlows, WrongCodesAcrossSignInsLockTheSecondFactorForAWhile) {
    using backend::AuthService;
    makeAccountWithPhone(u"ada@example.org"_s, u"secret1"_s, u"+15551234567"_s);
    QString lastError;
    QString id, code;
    plugins::auth::MultiFactorResolver resolver = secondFactorRequired(u"ada@example.org"_s, u"secret1"_s).resolver;
    // The lambda captures resolver and id by reference, so each round's new sign-in and
    // verification are the ones it uses.
    auto attempt = [&](const QString& c) {
        return errorOf(resolver.resolveSignIn(PhoneMultiFactorGenerator::getAssertion(PhoneAuthProvider::credential(id, c))));
    };
    int wrongTries = 0;
    // Each round is a new sign-in with a new code and at most three wrong tries, with a restart
    // before every round but the first. For example, with kMaxWrongCodesPerWindow at 7 the rounds
    // make 3, 3 and 1 tries, and lastError holds the answer to the seventh.
    while (wrongTries < AuthService::kMaxWrongCodesPerWindow) {
        if (wrongTries > 0) restartAll();
        resolver = secondFactorRequired(u"ada@example.org"_s, u"secret1"_s).resolver;
        id = wait(auth->verifyPhoneNumber(resolver.session(), resolver.hints()[0]));
        code = lastSmsCode();
        const QString wrong = code == u"000000"_s ? u"111111"_s : u"000000"_s;
        // Both the counter and the limit are checked in the inner loop, so it stops exactly at the
        // limit even partway through a round.
        for (int i = 0; i < 3 && wrongTries < AuthService::kMaxWrongCodesPerWindow; ++i, ++wrongTries) lastError = attempt(wrong);
    }
    EXPECT_EQ(lastError, u"too-many-requests"_s);
    EXPECT_EQ(attempt(code), u"invalid-verification-id"_s) << "the codes out when the lock fell are void";
    // After a restart the password still works: the lock applies to the second factor, and
    // secondFactorRequired would fail the test if the sign-in ended otherwise.
    restartAll();
    resolver = secondFactorRequired(u"ada@example.org"_s, u"secret1"_s).resolver;
    EXPECT_EQ(errorOf(auth->verifyPhoneNumber(resolver.session(), resolver.hints()[0])), u"too-many-requests"_s)
        << "no new code while locked";
    // The lock mail is found by kind, recipient and a subject that contains "locked".
    const auto entries = backend().outbox().entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QVariantMap& e) {
        return e.value(u"kind"_s) == u"email"_s && e.value(u"to"_s) == u"ada@example.org"_s &&
               e.value(u"subject"_s).toString().contains(u"locked"_s);
    })) << "the owner is told";

    // One millisecond past the lock. A new code is sent and the right code signs in.
    clock().advance(AuthService::kSecondFactorLockMs + 1);
    resolver = secondFactorRequired(u"ada@example.org"_s, u"secret1"_s).resolver;
    id = wait(auth->verifyPhoneNumber(resolver.session(), resolver.hints()[0]));
    EXPECT_EQ(attempt(lastSmsCode()), u""_s) << "after the lock the right code signs in";
}

TEST_F(AuthFlows, CodesAreSentAtMostAFewPerSignInAndPerHourAndTheOutboxStaysBounded) {
    using backend::AuthService;
    makeAccountWithPhone(u"ada@example.org"_s, u"secret1"_s, u"+15551234567"_s);
    auto resolver = secondFactorRequired(u"ada@example.org"_s, u"secret1"_s).resolver;
    // Within one sign-in session, exactly kMaxCodesPerSession sends succeed and the next one is
    // refused.
    for (int i = 0; i < AuthService::kMaxCodesPerSession; ++i)
        ASSERT_EQ(errorOf(auth->verifyPhoneNumber(resolver.session(), resolver.hints()[0])), u""_s);
    EXPECT_EQ(errorOf(auth->verifyPhoneNumber(resolver.session(), resolver.hints()[0])), u"too-many-requests"_s);
    // The enrolment sent one code already this hour.
    int sent = 1 + AuthService::kMaxCodesPerSession;
    QString error;
    // Each round restarts, signs in again and sends one code, until a send is refused or the count
    // passes the hourly limit. For example, with 3 per session and 10 per window, sent starts at 4
    // and rounds add codes until it reaches 10. The send refused by the session limit is not
    // counted, so the expectation below relies on refused sends using no hourly budget.
    while (error.isEmpty() && sent <= AuthService::kMaxCodesPerWindow) {
        restartAll();  // a restart sends no more codes
        resolver = secondFactorRequired(u"ada@example.org"_s, u"secret1"_s).resolver;
        error = errorOf(auth->verifyPhoneNumber(resolver.session(), resolver.hints()[0]));
        if (error.isEmpty()) ++sent;
    }
    EXPECT_EQ(error, u"too-many-requests"_s);
    EXPECT_EQ(sent, AuthService::kMaxCodesPerWindow);
    // Once the window has passed, a send succeeds again.
    clock().advance(AuthService::kCodeWindowMs + 1);
    resolver = secondFactorRequired(u"ada@example.org"_s, u"secret1"_s).resolver;
    EXPECT_EQ(errorOf(auth->verifyPhoneNumber(resolver.session(), resolver.hints()[0])), u""_s) << "a new hour, a new budget";

    // Whatever else fills it, the log keeps its newest entries within its size.
    const QString body(400, u'x');
    // Six thousand 400-character bodies put about 2.4 million characters through the outbox. The
    // file must still not exceed kMaxBytes, and the last mail sent must remain the last entry.
    for (int i = 0; i < 6000; ++i) backend().outbox().sendMail(u"bulk@example.org"_s, u"n"_s, body);
    EXPECT_LE(QFileInfo(backend().outbox().path()).size(), backend::Outbox::kMaxBytes);
    const auto entries = backend().outbox().entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last().value(u"to"_s), u"bulk@example.org"_s);
}

// A reset answers every well-formed address alike; only an account gets a mail, at its stored address.
struct ResetCase {
    const char* name;
    // The address as typed into the reset request.
    const char* asked;
    const char* code;    // the request's error code, "" for success
    const char* mailTo;  // "" for no mail
};
class PasswordResetRequest : public AuthFlows, public ::testing::WithParamInterface<ResetCase> {};

// Two accounts exist, and a guest is signed in when the reset is asked for.
TEST_P(PasswordResetRequest, MailsOnlyAnAccount) {
    wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s));
    wait(auth->signOut());
    wait(auth->createUserWithEmailAndPassword(u"bo@my-host.example.org"_s, u"secret1"_s));
    wait(auth->signOut());
    wait(auth->signInAnonymously());  // a guest has no address: nothing to find
    // The count is taken just before the request, so only mail caused by the reset itself is
    // compared.
    const qsizetype before = backend().outbox().entries().size();
    const QString asked = QString::fromLatin1(GetParam().asked);
    EXPECT_EQ(errorOf([&]() -> QCoro::Task<int> { co_await auth->sendPasswordResetEmail(asked); co_return 0; }()),
              QString::fromLatin1(GetParam().code));
    const auto entries = backend().outbox().entries();
    // The raw C string is wrapped in a QByteArray only to test it for emptiness.
    if (QByteArray(GetParam().mailTo).isEmpty()) {
        EXPECT_EQ(entries.size(), before);
    } else {
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.last().value(u"to"_s).toString(), QString::fromLatin1(GetParam().mailTo));
    }
}

// An unknown address answers exactly like a known one but gets no mail. Surrounding spaces and
// capitals are removed, so the mail goes to the stored address. "a@b" is the only refusal, because
// its domain has one label.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordResetRequest,
    ::testing::Values(ResetCase{"Known", "ada@example.org", "", "ada@example.org"},
                      ResetCase{"Unknown", "nobody@example.org", "", ""},
                      ResetCase{"HyphenatedDomain", "bo@my-host.example.org", "", "bo@my-host.example.org"},
                      ResetCase{"PaddedAndCapitalised", "  Ada@Example.org ", "", "ada@example.org"},
                      ResetCase{"Malformed", "a@b", "invalid-email", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthFlows, PasswordResetCodeFromTheOutboxSetsANewPasswordOnce) {
    wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s));
    wait(auth->signOut());
    wait(auth->sendPasswordResetEmail(u"ada@example.org"_s));
    const auto mail = backend().outbox().entries().last();
    EXPECT_EQ(mail.value(u"kind"_s).toString(), u"email"_s);
    EXPECT_EQ(mail.value(u"to"_s).toString(), u"ada@example.org"_s);
    const QString body = mail.value(u"body"_s).toString();
    // The code is the run of non-space characters set between two blank lines in the mail body.
    const QString code = QRegularExpression(u"\\n\\n(\\S+)\\n\\n"_s).match(body).captured(1);
    ASSERT_FALSE(code.isEmpty());
    // "Brand-new1!" is 11 characters with a capital, a digit and a special character, so it meets
    // the password rule.
    wait(auth->confirmPasswordReset(code, u"Brand-new1!"_s));
    // A second use of the same code is refused even though the new password would be acceptable.
    EXPECT_EQ(errorOf([&]() -> QCoro::Task<int> { co_await auth->confirmPasswordReset(code, u"Again-new2!"_s); co_return 0; }()),
              u"invalid-action-code"_s);
    EXPECT_EQ(wait(auth->signInWithEmailAndPassword(u"ada@example.org"_s, u"Brand-new1!"_s)).user->email, u"ada@example.org"_s);

    // Masking with 0777 drops the file-type bits. 0600 means the outbox file can be read and
    // written only by its owner.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(backend().outbox().path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The mail's link opens the loopback server's page; its form sets the password with the code alone.
TEST_F(AuthFlows, PasswordResetLinkOpensAPageThatSetsThePasswordOnce) {
    wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s));
    wait(auth->signOut());
    wait(auth->sendPasswordResetEmail(u"ada@example.org"_s));
    const QString body = backend().outbox().entries().last().value(u"body"_s).toString();
    // The link must point to the loopback address on some port, with the code in the query string.
    const QString link = QRegularExpression(u"(http://127\\.0\\.0\\.1:\\d+/auth/reset\\?code=\\S+)"_s).match(body).captured(1);
    ASSERT_FALSE(link.isEmpty()) << body.toStdString();
    const QString code = QUrlQuery(QUrl(link)).queryItemValue(u"code"_s, QUrl::FullyDecoded);
    // The code line that the previous test parses must still be present alongside the link.
    ASSERT_TRUE(body.contains(u"\n\n"_s + code + u"\n\n"_s)) << "the code line stays";

    QNetworkAccessManager net;
    // Waits for the reply, schedules its deletion with deleteLater (which takes effect only when
    // the event loop runs again, so reading right after is still possible), and returns the HTTP
    // status and body text.
    auto finished = [&](QNetworkReply* reply) {
        EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); }));
        reply->deleteLater();
        return std::pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QString::fromUtf8(reply->readAll()));
    };
    QNetworkReply* get = net.get(QNetworkRequest(QUrl(link)));
    // The page must not be cached and must send no referrer, because the URL carries the reset
    // code.
    ASSERT_TRUE(spinUntil([&] { return get->isFinished(); })) << "the link's page never came";
    EXPECT_EQ(get->rawHeader("Cache-Control"), QByteArray("no-store"));
    EXPECT_EQ(get->rawHeader("Referrer-Policy"), QByteArray("no-referrer"));
    const auto [getStatus, form] = finished(get);
    EXPECT_EQ(getStatus, 200);
    EXPECT_TRUE(form.contains(u"<form method=\"post\">"_s));
    // The code appears HTML-escaped as a field value inside the form.
    EXPECT_TRUE(form.contains(u"value=\""_s + code.toHtmlEscaped() + u"\""_s));

    // Posts a form-encoded body of code, password and repeat to the link's own URL. Each value is
    // percent-encoded before it is added, so spaces and '!' come through.
    auto post = [&](const QString& password, const QString& repeat) {
        QUrlQuery fields;
        fields.addQueryItem(u"code"_s, QString::fromLatin1(QUrl::toPercentEncoding(code)));
        fields.addQueryItem(u"password"_s, QString::fromLatin1(QUrl::toPercentEncoding(password)));
        fields.addQueryItem(u"repeat"_s, QString::fromLatin1(QUrl::toPercentEncoding(repeat)));
        QNetworkRequest request{QUrl(link)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
        return finished(net.post(request, fields.toString(QUrl::FullyEncoded).toUtf8()));
    };
    // If the two passwords differ, the page answers 400 and sets nothing, so the same code stays
    // good for the next post.
    EXPECT_EQ(post(u"Brand new1!"_s, u"Brand new2!"_s).first, 400) << "two different passwords set nothing";
    const auto set = post(u"Brand new1!"_s, u"Brand new1!"_s);
    EXPECT_EQ(set.first, 200) << set.second.toStdString();
    EXPECT_TRUE(set.second.contains(u"Password changed"_s));
    // The backend now holds the password set through the page: the old one fails and the new one
    // signs in.
    EXPECT_EQ(errorOf(auth->signInWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s)), u"wrong-password"_s);
    EXPECT_EQ(errorOf(auth->signInWithEmailAndPassword(u"ada@example.org"_s, u"Brand new1!"_s)), u""_s);
    // A second post with the used code gets 400 and a message saying the code is spent.
    const auto again = post(u"Third-one3!"_s, u"Third-one3!"_s);
    EXPECT_EQ(again.first, 400);
    EXPECT_TRUE(again.second.contains(u"not valid or was already used"_s)) << again.second.toStdString();
}

// A reset sets only a password that registration and the password change would take: the page and the
// client's call alike refuse one that breaks any part of the rule, and the code stays good for a
// password that meets it.
struct ResetPassword {
    const char* name;
    // UTF-16, so the accented capital case can be written.
    const char16_t* password;
    // Whether the page sets this password (status 200).
    bool accepted;
};
class PasswordResetRule : public AuthFlows, public ::testing::WithParamInterface<ResetPassword> {};

TEST_P(PasswordResetRule, IsTheRuleOfRegistrationAndPasswordChange) {
    wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s));
    wait(auth->signOut());
    wait(auth->sendPasswordResetEmail(u"ada@example.org"_s));
    const QString body = backend().outbox().entries().last().value(u"body"_s).toString();
    const QString link = QRegularExpression(u"(http://127\\.0\\.0\\.1:\\d+/auth/reset\\?code=\\S+)"_s).match(body).captured(1);
    ASSERT_FALSE(link.isEmpty());
    const QString code = QUrlQuery(QUrl(link)).queryItemValue(u"code"_s, QUrl::FullyDecoded);
    // The same password goes into both password and repeat, so any refusal comes from the rule
    // alone.
    const QString password = QString::fromUtf16(GetParam().password);

    QNetworkAccessManager net;
    QUrlQuery fields;
    fields.addQueryItem(u"code"_s, QString::fromLatin1(QUrl::toPercentEncoding(code)));
    fields.addQueryItem(u"password"_s, QString::fromLatin1(QUrl::toPercentEncoding(password)));
    fields.addQueryItem(u"repeat"_s, QString::fromLatin1(QUrl::toPercentEncoding(password)));
    QNetworkRequest request{QUrl(link)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
    QNetworkReply* reply = net.post(request, fields.toString(QUrl::FullyEncoded).toUtf8());
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString page = QString::fromUtf8(reply->readAll());
    reply->deleteLater();

    if (GetParam().accepted) {
        EXPECT_EQ(status, 200) << page.toStdString();
        EXPECT_EQ(errorOf(auth->signInWithEmailAndPassword(u"ada@example.org"_s, password)), u""_s);
        return;
    }
    // A refused password gives 400 and a page that states the length part of the rule.
    EXPECT_EQ(status, 400);
    EXPECT_TRUE(page.contains(u"8 to 12 characters"_s)) << page.toStdString();
    // The client's own confirm call applies the same rule and refuses with weak-password.
    EXPECT_EQ(errorOf([&]() -> QCoro::Task<int> { co_await auth->confirmPasswordReset(code, password); co_return 0; }()),
              u"weak-password"_s);
    EXPECT_EQ(errorOf(auth->signInWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s)), u""_s) << "nothing changed";
    // The sign-in just above left the user signed in, so the test signs out before using the code.
    wait(auth->signOut());
    // The code survived the refusals above and still sets a password that meets the rule.
    wait(auth->confirmPasswordReset(code, u"Good-pass1!"_s));
    EXPECT_EQ(errorOf(auth->signInWithEmailAndPassword(u"ada@example.org"_s, u"Good-pass1!"_s)), u""_s);
}

// The rows fix the rule. Length must be 8 to 12: 6, 7 and 13 are refused, while 8 and 12 pass. It
// must contain an ASCII capital (a lone accented capital does not count), a digit, and a special
// character, where an underscore is not special.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordResetRule,
    ::testing::Values(ResetPassword{"SixCharacters", u"Ab1!cd", false}, ResetPassword{"Seven", u"Abcde1!", false},
                      ResetPassword{"Thirteen", u"Abcdefgh1!xyz", false}, ResetPassword{"NoCapital", u"abcdefg1!", false},
                      ResetPassword{"AccentedCapitalOnly", u"\u00C9bcdefg1!", false}, ResetPassword{"NoDigit", u"Abcdefgh!", false},
                      ResetPassword{"NoSpecial", u"Abcdefgh1", false}, ResetPassword{"UnderscoreIsNotSpecial", u"Abcdefg1_", false},
                      ResetPassword{"Eight", u"Abcdef1!", true}, ResetPassword{"Twelve", u"Abcdefgh1!xy", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthFlows, StateStreamStartsWithTheCurrentUserAndFollowsChanges) {
    QList<std::optional<User>> events;
    // The listener gets the current state first, even before any change.
    auto listener = auth->authStateChanges([&](const std::optional<User>& u) { events.append(u); });
    ASSERT_TRUE(spinUntil([&] { return events.size() == 1; }));
    EXPECT_FALSE(events[0]);
    const QString uid = wait(auth->signInAnonymously()).user->uid;
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1]->uid, uid);
    // Only the count check after spin(30) shows that this profile change caused no event.
    wait(auth->updateDisplayName(u"Ada"_s));  // a profile change is not an auth state change
    wait(auth->signOut());
    ASSERT_TRUE(spinUntil([&] { return events.size() == 3; }));
    EXPECT_FALSE(events[2]);
    // spin(30) gives any stray or duplicate event time to arrive before the count is checked.
    spin(30);
    EXPECT_EQ(events.size(), 3);

    // A second listener gets the current state first; cancelling stops delivery at once.
    QList<std::optional<User>> late;
    // userChanges also starts with the current state, which is signed out at this point.
    auto second = auth->userChanges([&](const std::optional<User>& u) { late.append(u); });
    ASSERT_TRUE(spinUntil([&] { return late.size() == 1; }));
    // Both listeners are cancelled before the next sign-in, so neither list may grow.
    listener.cancel();
    second.cancel();
    wait(auth->signInAnonymously());
    spin(30);
    EXPECT_EQ(events.size(), 3);
    EXPECT_EQ(late.size(), 1);
}

TEST_F(AuthFlows, SignedInUserAndProfileSurviveARestart) {
    wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s));
    wait(auth->updateDisplayName(u"Ada L."_s));
    wait(auth->updatePhotoURL(u"http://127.0.0.1/a.png"_s));
    // The uid is read before the restart, so the restored user can be compared with it.
    const QString uid = auth->currentUser()->uid;
    restartAll();
    EXPECT_FALSE(auth->currentUser()) << "the new client knows nothing until it asks";
    std::optional<User> first;
    bool got = false;
    // Only the first event is kept: it must already be the restored user, profile fields included.
    auto listener = auth->authStateChanges([&](const std::optional<User>& u) {
        if (!got) first = u;
        got = true;
    });
    ASSERT_TRUE(spinUntil([&] { return got; }));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->uid, uid);
    EXPECT_EQ(first->displayName, u"Ada L."_s);
    EXPECT_EQ(first->photoURL, u"http://127.0.0.1/a.png"_s);
    // Once the listener has fired, currentUser() on the new client returns the restored user too.
    EXPECT_EQ(auth->currentUser()->uid, uid);
}

// A device where no account was ever made keeps no accounts store: asking who is signed in (what every
// start does) and requests that change nothing answer as they always did and leave no file behind.
struct AskCase {
    // Test-name suffix.
    const char* name;
    // One call on a fresh client. The int result is ignored.
    std::function<QCoro::Task<int>(FirebaseAuth&)> action;
    const char* code;  // "" when it succeeds
};
class FreshDevice : public AuthFlows, public ::testing::WithParamInterface<AskCase> {
protected:
    // Path of the accounts store under the backend's data directory.
    QString accounts() { return backend().paths().data(u"accounts.sqlite"_s); }
};

TEST_P(FreshDevice, AsksAndRefusalsMakeNoAccountsStore) {
    QList<std::optional<User>> states;
    // Listening for state asks the backend who is signed in, just as every start does.
    auto listener = auth->authStateChanges([&](const std::optional<User>& u) { states.append(u); });
    ASSERT_TRUE(spinUntil([&] { return states.size() == 1; }));
    EXPECT_FALSE(states[0]);
    EXPECT_EQ(errorOf(GetParam().action(*auth)), QString::fromLatin1(GetParam().code));
    // reload() must also report nobody and must create nothing.
    EXPECT_FALSE(wait(auth->reload()));
    EXPECT_FALSE(QFile::exists(accounts()));
    // Neither the database nor its write-ahead log may exist.
    EXPECT_FALSE(QFile::exists(accounts() + u"-wal"_s));
}

// Every row either succeeds without writing or is refused. A refused weak registration, an unknown
// reset code and an unknown custom token must also leave no store behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreshDevice,
    ::testing::Values(
        AskCase{"WhoIsSignedIn", [](FirebaseAuth& a) -> QCoro::Task<int> { co_await a.reload(); co_return 0; }, ""},
        AskCase{"SignOut", [](FirebaseAuth& a) -> QCoro::Task<int> { co_await a.signOut(); co_return 0; }, ""},
        AskCase{"UnknownAddress",
                [](FirebaseAuth& a) -> QCoro::Task<int> {
                    co_await a.signInWithEmailAndPassword(u"nobody@example.org"_s, u"whatever1"_s);
                    co_return 0;
                },
                "wrong-password"},
        AskCase{"ResetMailToAnUnknownAddress",
                [](FirebaseAuth& a) -> QCoro::Task<int> {
                    co_await a.sendPasswordResetEmail(u"nobody@example.org"_s);
                    co_return 0;
                },
                ""},
        AskCase{"UnknownResetCode",
                [](FirebaseAuth& a) -> QCoro::Task<int> {
                    co_await a.confirmPasswordReset(u"no-such-code"_s, u"Abcdefg1!"_s);
                    co_return 0;
                },
                "invalid-action-code"},
        AskCase{"UnknownCustomToken",
                [](FirebaseAuth& a) -> QCoro::Task<int> {
                    co_await a.signInWithCustomToken(u"no-such-token"_s);
                    co_return 0;
                },
                "invalid-custom-token"},
        AskCase{"WeakPasswordRegistration",
                [](FirebaseAuth& a) -> QCoro::Task<int> {
                    co_await a.createUserWithEmailAndPassword(u"ada@example.org"_s, u"12345"_s);
                    co_return 0;
                },
                "weak-password"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first sign-in makes the store, owner-only, and the signed-in user is there after a restart.
struct FirstSignInCase {
    const char* name;
    std::function<QCoro::Task<plugins::auth::UserCredential>(FirebaseAuth&)> signIn;
};
class FirstSignIn : public AuthFlows, public ::testing::WithParamInterface<FirstSignInCase> {};

TEST_P(FirstSignIn, MakesTheAccountsStoreOwnerOnlyAndOutlivesARestart) {
    const QString path = backend().paths().data(u"accounts.sqlite"_s);
    // The test needs a device with no store yet, which the fixture is expected to provide.
    ASSERT_FALSE(QFile::exists(path));
    const QString uid = wait(GetParam().signIn(*auth)).user->uid;
    // Both the database and its write-ahead log must exist after the first sign-in, each with
    // owner-only read and write.
    for (const QString& suffix : {u""_s, u"-wal"_s}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path + suffix).constData(), &st), 0) << suffix.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix.toStdString();
    }
    restartAll();
    // After the restart, reload() returns the user from the store that was just created.
    const auto user = wait(auth->reload());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, uid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstSignIn,
    ::testing::Values(FirstSignInCase{"Guest", [](FirebaseAuth& a) { return a.signInAnonymously(); }},
                      FirstSignInCase{"Registration",
                                      [](FirebaseAuth& a) {
                                          return a.createUserWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s);
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthFlows, PasswordsAreStoredAsArgon2idHashesOnly) {
    wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"plain-text-pw"_s));
    backend::SqliteDb db(backend().paths().data(u"accounts.sqlite"_s));
    // The SQL reads the stored value directly from the database, bypassing the client.
    const auto row = db.one(u"SELECT password_hash FROM users WHERE email = 'ada@example.org'"_s);
    ASSERT_TRUE(row);
    // "$argon2id$" is the prefix of an argon2id hash in the PHC string format.
    EXPECT_TRUE(row->at(0).toString().startsWith(u"$argon2id$"_s));
    QFile file(backend().paths().data(u"accounts.sqlite"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes of the database file must not contain the plain password anywhere.
    EXPECT_FALSE(file.readAll().contains("plain-text-pw"));
}

TEST_F(AuthFlows, GoogleAndAppleSignInAreNotAvailable) {
    // Both Google calls and the availability check report that the service is unavailable.
    EXPECT_FALSE(wait(plugins::google_sign_in::GoogleSignIn::isAvailable()));
    EXPECT_EQ(errorOf(plugins::google_sign_in::GoogleSignIn::authenticate()), u"unavailable"_s);
    EXPECT_EQ(errorOf(plugins::google_sign_in::GoogleSignIn::authorizeScopes({u"scope"_s})), u"unavailable"_s);
    EXPECT_FALSE(wait(plugins::apple_sign_in::SignInWithApple::isAvailable()));
    // The Apple credential method, invoked directly on its channel, is refused with the same
    // unavailable code.
    EXPECT_EQ(errorOf(plugins::apple_sign_in::channel().invoke(u"getAppleIDCredential"_s, QVariantMap{})), u"unavailable"_s);
}

}  // namespace
