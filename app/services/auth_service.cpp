/*
 * Carries out the application's sign-in flows over the authentication, document database,
 * functions, preferences and Google sign-in plugins. Most flows that start a session follow one
 * path: sign in or link, store a fresh session id in preferences under "session_id", report it to
 * the "authSetup" function, then count the event in analytics. Linking a guest calls
 * "linkedAccount" as well. The authentication client is one shared object held in file globals and
 * remade when the engine's app messenger changes. Profile writes go to users/{uid} with merge, so
 * a missing document is created.
 */
#include "app/services/auth_service.h"

#include "app/services/analytics_service.h"
#include "app/services/function_service.h"
#include "app/services/second_factor_sign_in.h"
#include "app/services/service_unavailable.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "plugins/auth/protocol.h"
#include "plugins/google_sign_in/client/google_sign_in_client.h"
#include "plugins/preferences/client/preferences.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;
using plugins::auth::User;
using plugins::auth::UserCredential;
using plugins::preferences::Preferences;

namespace {
Q_LOGGING_CATEGORY(lcAuth, "vornix.auth")
}  // namespace

namespace {

// kSessionIdKey is a Latin-1 C string, turned into a QString on each use.
QString sessionKey() { return QString::fromLatin1(AuthService::kSessionIdKey); }

// Built outside the coroutines: g++ 12 cannot take a braced list inside a coroutine body.
QVariantMap sessionPayload(const AuthSessionPayload& session) { return {{u"session"_s, session.session}}; }

// Only stores the session string on the device; reporting it to the backend is the caller's step.
QCoro::Task<> storeSession(const AuthSessionPayload& session) {
    const QString key = sessionKey();
    co_await Preferences::set(key, session.session);
}

// Stores a fresh session and reports it to the backend, waiting for both.
QCoro::Task<> startSession() {
    // The id is stored before the backend hears of it, so a failed authSetup call still leaves the
    // new id stored.
    const AuthSessionPayload session = AuthService::generateSession();
    co_await storeSession(session);
    const QVariantMap payload = sessionPayload(session);
    co_await FunctionService::callFunction(u"authSetup"_s, payload);
}

// The non-empty values among name, avatar and e-mail, merged into users/{uid} (which is created when
// missing); nothing is written when all are empty.
QCoro::Task<> mergeProfile(QString uid, QString name, QString avatar, QString email) {
    // Only non-empty values are written. For example, name "Ada", an empty avatar and an e-mail
    // give a merge of name and email only, and the stored avatar is left as it was.
    QVariantMap fields;
    if (!name.isEmpty()) fields.insert(u"name"_s, name);
    if (!avatar.isEmpty()) fields.insert(u"avatar"_s, avatar);
    if (!email.isEmpty()) fields.insert(u"email"_s, email);
    // When all three are empty, nothing is written and no document is created.
    if (fields.isEmpty()) co_return;
    const auto merge = plugins::cloud_firestore::SetOptions::mergeAll();
    co_await AuthService::db().doc(u"users/"_s + uid).set(fields, merge);
}

QVariantMap nameField(const QString& name) { return {{u"name"_s, name}}; }

// Sets the profile's `name` when the profile has none (the document is created when missing).
QCoro::Task<> nameProfileIfUnnamed(QString uid, QString name) {
    // A name of only spaces is skipped; any other name is stored untrimmed.
    if (name.trimmed().isEmpty()) co_return;
    const auto doc = AuthService::db().doc(u"users/"_s + uid);
    const auto snapshot = co_await doc.get();
    // A stored non-empty name always wins; only an empty or absent name gets filled.
    if (!snapshot.data().value(u"name"_s).toString().isEmpty()) co_return;
    const QVariantMap fields = nameField(name);
    const auto merge = plugins::cloud_firestore::SetOptions::mergeAll();
    co_await doc.set(fields, merge);
}

// With no signed-in user, this is not a guest.
bool isGuest(const std::optional<User>& user) { return user && user->isAnonymous; }

}  // namespace

namespace {
plugins::auth::FirebaseAuth* g_auth = nullptr;
engine::BinaryMessenger* g_authMessenger = nullptr;
}  // namespace

plugins::auth::FirebaseAuth& AuthService::auth() {
    engine::BinaryMessenger* messenger = engine::appMessenger();
    // The client is made on first use and again whenever appMessenger returns a different pointer.
    // The same messenger keeps the same client.
    if (!g_auth || g_authMessenger != messenger) {
        // A client of an earlier connection cannot even say goodbye over it: it is left alone.
        // Not parented to the application either, so nothing deletes it after its connection is gone.
        g_auth = new plugins::auth::FirebaseAuth(messenger);
        // The messenger is recorded so the next call can tell whether the connection changed.
        g_authMessenger = messenger;
    }
    return *g_auth;
}

void AuthService::releaseClient() {
    // After this, the next auth() call makes a new client.
    delete g_auth;
    g_auth = nullptr;
    g_authMessenger = nullptr;
}

plugins::cloud_firestore::FirebaseFirestore& AuthService::db() { return plugins::cloud_firestore::FirebaseFirestore::instance(); }

const QStringList& AuthService::googleScopes() {
    // Built once, on first call, and kept for the process.
    static const QStringList scopes{u"https://www.googleapis.com/auth/gmail.compose"_s,
                                    u"https://www.googleapis.com/auth/documents"_s,
                                    u"https://www.googleapis.com/auth/drive.file"_s};
    return scopes;
}

AuthSessionPayload AuthService::generateSession() { return AuthSessionPayload::generate(); }

// Reads the client's current user at once, without awaiting anything.
std::optional<User> AuthService::getUser() { return auth().currentUser(); }

QCoro::Task<std::optional<QString>> AuthService::storedSessionId() {
    requireHost("the preference store is not connected");
    const QString key = sessionKey();
    const QVariant stored = co_await Preferences::get(key);
    // An absent or null stored value gives none; any other value is turned into text.
    if (!stored.isValid() || stored.isNull()) co_return std::nullopt;
    co_return stored.toString();
}

QCoro::Task<> AuthService::clearSessionId() {
    requireHost("the preference store is not connected");
    const QString key = sessionKey();
    co_await Preferences::remove(key);
}

QCoro::Task<UserCredential> AuthService::anonymousAuth() {
    requireHost("the account service is not connected");
    const AuthSessionPayload session = generateSession();
    // The session is made before the sign-in but stored only after it succeeds, so a failed
    // sign-in stores nothing.
    UserCredential credential = co_await auth().signInAnonymously();
    co_await storeSession(session);
    // Neither is waited for; a failed set-up goes unnoticed here.
    kit::detach([](QVariantMap payload) -> QCoro::Task<> {
        // The payload lives in the coroutine frame as a parameter, so it outlasts the temporary
        // lambda.
        co_await FunctionService::callFunction(u"authSetup"_s, payload);
    }(sessionPayload(session)));
    kit::detach(AnalyticsService::logLogin(u"anonymous"_s));
    // The credential is returned while the set-up call may still be running.
    co_return credential;
}

QCoro::Task<UserCredential> AuthService::login(QString email, QString password) {
    requireHost("the account service is not connected");
    // A failed sign-in throws here, before any session is stored.
    UserCredential credential = co_await auth().signInWithEmailAndPassword(email, password);
    co_await startSession();
    // logLogin catches its own failures, so awaiting it only delays the return and never fails the
    // login.
    co_await AnalyticsService::logLogin(u"email_password"_s);
    co_return credential;
}

// Finishes a sign-in that needed a second factor. The verification id and the code make a phone
// credential, its assertion resolves the pending sign-in, and then the steps that follow login
// run.
QCoro::Task<UserCredential> resolveSecondFactor(plugins::auth::MultiFactorResolver resolver, QString verificationId,
                                                QString code) {
    requireHost("the account service is not connected");
    const auto phone = plugins::auth::PhoneAuthProvider::credential(verificationId, code);
    const auto assertion = plugins::auth::PhoneMultiFactorGenerator::getAssertion(phone);
    UserCredential credential = co_await resolver.resolveSignIn(assertion);
    // The rest of login: this sign-in gets its own session, reported to the backend, and is counted.
    co_await startSession();
    // Uses the same method label as login, so the two are not told apart in analytics.
    co_await AnalyticsService::logLogin(u"email_password"_s);
    co_return credential;
}

QCoro::Task<> AuthService::signUp(QString email, QString password, QString name) {
    requireHost("the account service is not connected");
    // Made up front but used only on the registration path; the guest path keeps the session
    // already stored.
    const AuthSessionPayload session = generateSession();
    if (isGuest(getUser())) {
        // The guest keeps its id, its data and its session; the backend learns of the link under that session.
        const auto credential = plugins::auth::EmailAuthProvider::credential(email, password);
        // Linking keeps the guest's uid, so its existing data under users/{uid} stays with it.
        const UserCredential linked = co_await auth().linkWithCredential(credential);
        co_await FunctionService::callFunction(u"linkedAccount"_s);
        // The name typed at registration is the guest's from now on, unless it already has one.
        const std::optional<User> user = linked.user ? linked.user : getUser();
        if (user) {
            // The account's display name and the profile's name are checked separately, so either
            // can be filled while the other is kept.
            if (user->displayName.isEmpty()) co_await auth().updateDisplayName(name);
            co_await nameProfileIfUnnamed(user->uid, name);
        }
        co_await AnalyticsService::logSignUp(u"link_email_password"_s);
        co_return;
    }
    // The returned credential is not used. Registration then sets the display name
    // unconditionally, even to an empty name.
    co_await auth().createUserWithEmailAndPassword(email, password);
    co_await auth().updateDisplayName(name);
    // The account is created and named before the session is stored and reported; a failure at
    // either of those steps leaves the account created.
    co_await storeSession(session);
    const QVariantMap payload = sessionPayload(session);
    co_await FunctionService::callFunction(u"authSetup"_s, payload);
    co_await AnalyticsService::logSignUp(u"email_password"_s);
}

QCoro::Task<> AuthService::signInWithApple() {
    requireHost("the account service is not connected");
    const QString provider = QString::fromLatin1(plugins::auth::kAppleProvider);
    UserCredential credential;
    if (isGuest(getUser())) {
        // Unlike signUp, both the link and the sign-in paths go on to start a new session.
        credential = co_await auth().linkWithProvider(provider);
        co_await FunctionService::callFunction(u"linkedAccount"_s);
    } else {
        credential = co_await auth().signInWithProvider(provider);
    }
    co_await startSession();
    const std::optional<User> user = credential.user ? credential.user : getUser();
    // Only non-empty account values are merged, so an account with no photo does not clear a
    // stored avatar.
    if (user) co_await mergeProfile(user->uid, user->displayName, user->photoURL, user->email);
}

QCoro::Task<std::optional<UserCredential>> AuthService::signInWithGoogle() {
    try {
        requireHost("the account service is not connected");
        // A cancelled or failed Google sign-in throws here and ends in the catch below with none.
        const plugins::google_sign_in::GoogleSignInAccount account =
            co_await plugins::google_sign_in::GoogleSignIn::authenticate();
        // Signing in, never linking: a guest's data stays with the guest account.
        const auto google = plugins::auth::GoogleAuthProvider::credential(account.idToken);
        UserCredential credential = co_await auth().signInWithCredential(google);
        // Only a non-empty Google name or photo replaces the account's own.
        if (!account.displayName.isEmpty()) co_await auth().updateDisplayName(account.displayName);
        if (!account.photoUrl.isEmpty()) co_await auth().updatePhotoURL(account.photoUrl);
        co_await startSession();
        const std::optional<User> user = getUser();
        // The profile gets Google's name and photo but the account's e-mail.
        if (user) co_await mergeProfile(user->uid, account.displayName, account.photoUrl, user->email);
        co_await AnalyticsService::logLogin(u"google"_s);
        co_return credential;
    } catch (...) {
        // Every failure gives none, including ones after the sign-in itself succeeded, such as a
        // failed session or profile write; the user then stays signed in.
        qCDebug(lcAuth).noquote() << kit::Error::current().text();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthService::getGoogleAccessToken() {
    try {
        requireHost("the Google account service is not connected");
        const auto scopes = googleScopes();
        // The account is authenticated with the scopes first, and then the scopes are authorized;
        // that second answer is what is returned.
        co_await plugins::google_sign_in::GoogleSignIn::authenticate(scopes);
        co_return co_await plugins::google_sign_in::GoogleSignIn::authorizeScopes(scopes);
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<> AuthService::sendPasswordReset(QString email) {
    requireHost("the account service is not connected");
    // The address stays out of the analytics log.
    kit::detach(AnalyticsService::logEvent(u"forgot_password"_s));
    const QString trimmed = email.trimmed();
    co_await auth().sendPasswordResetEmail(trimmed);
}

QCoro::Task<> AuthService::signOut() {
    requireHost("the account service is not connected");
    // The event is fired before signing out and is not awaited.
    kit::detach(AnalyticsService::logEvent(u"sign_out"_s));
    // The stored id is cleared first; if that fails, the account is not signed out.
    co_await clearSessionId();
    co_await auth().signOut();
}

QCoro::Task<> AuthService::updateUser(QVariantMap data) {
    requireHost("the document database is not connected");
    const std::optional<User> user = getUser();
    // Throws "no-current-user" before any write when nobody is signed in.
    if (!user) throw engine::PlatformException(u"no-current-user"_s, u"No user is signed in."_s);
    // update, not set, so only the given keys change and a missing document is not created.
    co_await db().doc(u"users/"_s + user->uid).update(data);
}

QCoro::Task<> AuthService::updateDisplayName(QString displayName) {
    // Without a signed-in user, this returns quietly.
    if (!getUser()) co_return;
    co_await auth().updateDisplayName(displayName);
}

QCoro::Task<> AuthService::updatePhotoURL(QString photoURL) {
    if (!getUser()) co_return;
    co_await auth().updatePhotoURL(photoURL);
}
