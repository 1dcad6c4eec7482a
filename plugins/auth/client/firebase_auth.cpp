/*
 * Client for the authentication host: each operation is a method-channel call, and calls that
 * return a user also refresh the cached current user, emitting currentUserChanged when it differs.
 * A "multi-factor-auth-required" error becomes a FirebaseAuthMultiFactorException carrying a
 * resolver built from the session and hints in the error's details. Two event streams, auth state
 * (index 0) and user changes (index 1), are shared by their listeners. The first listener opens
 * the host stream, each event updates the cached user before reaching every listener, and removing
 * the last listener cancels it. AuthListener removes its listener when cancelled.
 */
#include "plugins/auth/client/firebase_auth.h"

#include "plugins/auth/protocol.h"

#include <QCoreApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace plugins::auth {

// Cancels its own subscription before taking the other's, then zeroes the other's id and pointer
// so its cancel does nothing.
AuthListener& AuthListener::operator=(AuthListener&& other) noexcept {
    if (this != &other) {
        cancel();
        _auth = other._auth;
        _stream = other._stream;
        _id = std::exchange(other._id, 0);
        other._auth = nullptr;
    }
    return *this;
}

// A zero id or null owner means no subscription, so cancel can be called any number of times.
void AuthListener::cancel() {
    if (_auth && _id) _auth->removeListener(_stream, _id);
    _id = 0;
    _auth = nullptr;
}

// Index 0 is the auth-state stream and index 1 the user-changes stream; addListener relies on this
// order.
FirebaseAuth::FirebaseAuth(engine::BinaryMessenger* messenger, QObject* parent) : QObject(parent), _messenger(messenger) {
    _streams[0].channel = QString::fromLatin1(kAuthStateChannel);
    _streams[1].channel = QString::fromLatin1(kUserChangesChannel);
}

FirebaseAuth::~FirebaseAuth() = default;

// Made lazily, parented to the application object; the QPointer means a new instance is made if
// the previous one was deleted.
FirebaseAuth* FirebaseAuth::instance() {
    static QPointer<FirebaseAuth> auth;
    if (!auth) auth = new FirebaseAuth(engine::appMessenger(), QCoreApplication::instance());
    return auth;
}

engine::MethodChannel FirebaseAuth::channel() const { return engine::MethodChannel(_messenger, QString::fromLatin1(kChannel)); }

void FirebaseAuth::setCurrentUser(const std::optional<User>& user) {
    // _currentUser is dereferenced only when both sides hold a user. A change only in fields other
    // than uid, displayName, photoURL, email and isAnonymous is stored without a signal.
    const bool changed = user.has_value() != _currentUser.has_value() || (user && user->uid != _currentUser->uid) ||
                         (user && (user->displayName != _currentUser->displayName ||
                                   user->photoURL != _currentUser->photoURL || user->email != _currentUser->email ||
                                   user->isAnonymous != _currentUser->isAnonymous));
    _currentUser = user;
    if (changed) Q_EMIT currentUserChanged();
}

QCoro::Task<QVariant> FirebaseAuth::call(const char* method, QVariantMap args) {
    const QString name = QString::fromLatin1(method);
    co_return co_await channel().invoke(name, args);
}

QCoro::Task<UserCredential> FirebaseAuth::credentialCall(const char* method, QVariantMap args) {
    // The object may be deleted while the call is awaited, so it is only used again through this
    // pointer.
    QPointer<FirebaseAuth> self = this;
    QVariant reply;
    try {
        const QString name = QString::fromLatin1(method);
        reply = co_await channel().invoke(name, args);
    } catch (const engine::PlatformException& e) {
        // Errors other than the multi-factor one propagate unchanged.
        if (e.code != u"multi-factor-auth-required"_s) throw;
        const QVariantMap d = e.details.toMap();
        QList<MultiFactorInfo> hints;
        for (const QVariant& h : d.value(u"hints"_s).toList()) hints.append(MultiFactorInfo::fromMap(h.toMap()));
        // The resolver keeps the guarded pointer to this object, with the session id and the hints
        // parsed from the error's details.
        throw FirebaseAuthMultiFactorException(
            e, MultiFactorResolver(self, MultiFactorSession{d.value(u"session"_s).toString()}, hints));
    }
    UserCredential credential = UserCredential::fromValue(reply);
    // The cached user is replaced by the credential's user on every successful sign-in, link or
    // reauthentication.
    if (self) self->setCurrentUser(credential.user);
    co_return credential;
}

QCoro::Task<std::optional<User>> FirebaseAuth::reload() {
    QPointer<FirebaseAuth> self = this;
    // Asks the host for its current user and caches the answer, which may be no user.
    auto user = User::fromValue(co_await call(method::kCurrentUser));
    if (self) self->setCurrentUser(user);
    co_return user;
}

QCoro::Task<UserCredential> FirebaseAuth::signInAnonymously() {
    const QVariantMap noArgs;
    // The host receives an empty argument map.
    co_return co_await credentialCall(method::kSignInAnonymously, noArgs);
}

QCoro::Task<UserCredential> FirebaseAuth::signInWithEmailAndPassword(QString email, QString password) {
    QVariantMap args = {{u"email"_s, email}, {u"password"_s, password}};
    co_return co_await credentialCall(method::kSignInWithEmailAndPassword, args);
}

QCoro::Task<UserCredential> FirebaseAuth::createUserWithEmailAndPassword(QString email, QString password) {
    QVariantMap args = {{u"email"_s, email}, {u"password"_s, password}};
    co_return co_await credentialCall(method::kCreateUserWithEmailAndPassword, args);
}

QCoro::Task<UserCredential> FirebaseAuth::signInWithCredential(AuthCredential credential) {
    QVariantMap args = {{u"credential"_s, credential.toMap()}};
    co_return co_await credentialCall(method::kSignInWithCredential, args);
}

QCoro::Task<UserCredential> FirebaseAuth::signInWithCustomToken(QString token) {
    QVariantMap args = {{u"token"_s, token}};
    co_return co_await credentialCall(method::kSignInWithCustomToken, args);
}

QCoro::Task<UserCredential> FirebaseAuth::signInWithProvider(QString providerId) {
    QVariantMap args = {{u"providerId"_s, providerId}};
    co_return co_await credentialCall(method::kSignInWithProvider, args);
}

QCoro::Task<UserCredential> FirebaseAuth::linkWithProvider(QString providerId) {
    QVariantMap args = {{u"providerId"_s, providerId}};
    co_return co_await credentialCall(method::kLinkWithProvider, args);
}

QCoro::Task<> FirebaseAuth::sendPasswordResetEmail(QString email) {
    QVariantMap args = {{u"email"_s, email}};
    co_await call(method::kSendPasswordResetEmail, args);
}

QCoro::Task<> FirebaseAuth::confirmPasswordReset(QString code, QString newPassword) {
    QVariantMap args = {{u"code"_s, code}, {u"newPassword"_s, newPassword}};
    co_await call(method::kConfirmPasswordReset, args);
}

QCoro::Task<> FirebaseAuth::signOut() {
    QPointer<FirebaseAuth> self = this;
    // The cached user is cleared only after the host confirms; if the call throws, it stays.
    co_await call(method::kSignOut);
    if (self) self->setCurrentUser(std::nullopt);
}

QCoro::Task<UserCredential> FirebaseAuth::linkWithCredential(AuthCredential credential) {
    QVariantMap args = {{u"credential"_s, credential.toMap()}};
    co_return co_await credentialCall(method::kLinkWithCredential, args);
}

QCoro::Task<UserCredential> FirebaseAuth::reauthenticateWithCredential(AuthCredential credential) {
    QVariantMap args = {{u"credential"_s, credential.toMap()}};
    co_return co_await credentialCall(method::kReauthenticateWithCredential, args);
}

QCoro::Task<> FirebaseAuth::updatePassword(QString newPassword) {
    QVariantMap args = {{u"newPassword"_s, newPassword}};
    co_await call(method::kUpdatePassword, args);
}

QCoro::Task<> FirebaseAuth::updateDisplayName(QString displayName) {
    QPointer<FirebaseAuth> self = this;
    // A null QString is sent as a null value, while an empty string is sent as empty text.
    QVariantMap args = {{u"displayName"_s, displayName.isNull() ? QVariant() : QVariant(displayName)}};
    const QVariant user = co_await call(method::kUpdateProfile, args);
    // The host answers with the updated user, which replaces the cached one.
    if (self) self->setCurrentUser(User::fromValue(user));
}

QCoro::Task<> FirebaseAuth::updatePhotoURL(QString photoURL) {
    QPointer<FirebaseAuth> self = this;
    QVariantMap args = {{u"photoURL"_s, photoURL.isNull() ? QVariant() : QVariant(photoURL)}};
    const QVariant user = co_await call(method::kUpdateProfile, args);
    if (self) self->setCurrentUser(User::fromValue(user));
}

QCoro::Task<QString> FirebaseAuth::verifyPhoneNumber(MultiFactorSession session, MultiFactorInfo hint) {
    // Only phone hints are accepted; any other factor fails here before the host is called.
    if (hint.factorId != u"phone"_s)
        throw engine::PlatformException(u"argument-error"_s, u"Only phone second factors can be verified."_s);
    QVariantMap args = {{u"session"_s, session.id}, {u"multiFactorHintUid"_s, hint.uid}};
    const QVariant r = co_await call(method::kVerifyPhoneNumber, args);
    co_return r.toMap().value(u"verificationId"_s).toString();
}

QCoro::Task<QString> FirebaseAuth::verifyPhoneNumberForEnrollment(MultiFactorSession session, QString phoneNumber) {
    QVariantMap args = {{u"session"_s, session.id}, {u"phoneNumber"_s, phoneNumber}};
    // Uses the same host method as verifyPhoneNumber, but sends a phone number instead of a hint's
    // uid.
    const QVariant r = co_await call(method::kVerifyPhoneNumber, args);
    co_return r.toMap().value(u"verificationId"_s).toString();
}

QCoro::Task<UserCredential> FirebaseAuth::resolveSignIn(MultiFactorSession session, MultiFactorAssertion assertion) {
    QVariantMap args = {{u"session"_s, session.id},
                                       {u"verificationId"_s, assertion.credential.verificationId},
                                       {u"verificationCode"_s, assertion.credential.smsCode}};
    // Goes through credentialCall, so success updates the cached user and another multi-factor
    // demand is rethrown as a resolver exception.
    co_return co_await credentialCall(method::kResolveSignIn, args);
}

QCoro::Task<MultiFactorSession> FirebaseAuth::getMultiFactorSession() {
    const QVariant r = co_await call(method::kGetMultiFactorSession);
    // A missing "session" in the answer yields an empty session id.
    co_return MultiFactorSession{r.toMap().value(u"session"_s).toString()};
}

QCoro::Task<> FirebaseAuth::enrollFactor(MultiFactorAssertion assertion, QString displayName) {
    QPointer<FirebaseAuth> self = this;
    QVariantMap args = {{u"verificationId"_s, assertion.credential.verificationId},
                                         {u"verificationCode"_s, assertion.credential.smsCode},
                                         {u"displayName"_s, displayName}};
    const QVariant user = co_await call(method::kEnrollFactor, args);
    // The host's answer, the user with the new factor, replaces the cached user.
    if (self) self->setCurrentUser(User::fromValue(user));
}

QCoro::Task<> FirebaseAuth::unenrollFactor(QString factorUid) {
    QPointer<FirebaseAuth> self = this;
    QVariantMap args = {{u"factorUid"_s, factorUid}};
    const QVariant user = co_await call(method::kUnenrollFactor, args);
    // As with enrolment, the returned user replaces the cached one.
    if (self) self->setCurrentUser(User::fromValue(user));
}

// ---- streams ------------------------------------------------------------------------------------

AuthListener FirebaseAuth::authStateChanges(UserCallback onUser, ErrorCallback onError) {
    // Index 0 selects the auth-state stream set up in the constructor.
    return addListener(0, std::move(onUser), std::move(onError));
}

AuthListener FirebaseAuth::userChanges(UserCallback onUser, ErrorCallback onError) {
    // Index 1 selects the user-changes stream.
    return addListener(1, std::move(onUser), std::move(onError));
}

AuthListener FirebaseAuth::addListener(int index, UserCallback onUser, ErrorCallback onError) {
    Stream& s = _streams[index];
    // Ids come from one counter shared by both streams, so an id identifies one listener across
    // them.
    const int id = _nextId++;
    s.listeners.insert(id, {std::move(onUser), std::move(onError)});
    // The first listener opens the host stream. hasFirst is reset so that listeners joining before
    // the first event wait for it instead of getting a stale user.
    if (!s.upstream.isActive()) {
        s.hasFirst = false;
        QPointer<FirebaseAuth> self = this;
        s.upstream = engine::EventChannel(_messenger, s.channel)
                         .listen(
                             {},
                             [self, index](const QVariant& event) {
                                 if (!self) return;
                                 const auto user = User::fromValue(event);
                                 self->setCurrentUser(user);
                                 Stream& st = self->_streams[index];
                                 st.hasFirst = true;
                                 // Iterates over a copy because a callback may add or remove
                                 // listeners.
                                 const auto listeners = st.listeners;  // a callback may remove listeners
                                 // The membership check skips listeners removed by an earlier
                                 // callback in this same event, and the self check stops the loop
                                 // if a callback deleted this object.
                                 for (auto it = listeners.begin(); it != listeners.end(); ++it)
                                     if (self && self->_streams[index].listeners.contains(it.key())) it->first(user);
                             },
                             [self, index](const engine::StreamError& error) {
                                 if (!self) return;
                                 const auto listeners = self->_streams[index].listeners;
                                 for (auto it = listeners.begin(); it != listeners.end(); ++it)
                                     if (it->second && self && self->_streams[index].listeners.contains(it.key()))
                                         it->second(error);
                             });
    } else if (s.hasFirst) {
        // Late listeners start with the current user too, on a later turn like every event.
        QPointer<FirebaseAuth> self = this;
        // Queued to the next event-loop turn, and checked again there, so a listener cancelled in
        // the meantime is not called.
        QTimer::singleShot(0, this, [self, index, id] {
            if (!self) return;
            auto it = self->_streams[index].listeners.constFind(id);
            // Delivers the cached user, which sign-in and profile calls may also have changed
            // since the last stream event.
            if (it != self->_streams[index].listeners.constEnd()) it->first(self->_currentUser);
        });
    }
    return AuthListener(this, index, id);
}

void FirebaseAuth::removeListener(int index, int id) {
    Stream& s = _streams[index];
    s.listeners.remove(id);
    // With no listeners left, the host stream is cancelled; the next listener reopens it and waits
    // for a fresh first event.
    if (s.listeners.isEmpty()) s.upstream.cancel();
}

}  // namespace plugins::auth
