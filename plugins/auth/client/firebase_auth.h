// The application's authentication client. It keeps the signed-in user (`currentUser`) from every
// answer and from the state stream; listeners of `authStateChanges` get the current user first and then
// every sign-in and sign-out, listeners of `userChanges` also every profile change. Failures arrive as
// engine::PlatformException with the service's codes; a sign-in that needs a second factor throws
// FirebaseAuthMultiFactorException, whose resolver finishes it.
#pragma once

#include "engine/event_channel.h"
#include "plugins/auth/client/auth_credential.h"
#include "plugins/auth/client/multi_factor_resolver.h"
#include "plugins/auth/client/user_credential.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace plugins::auth {

class FirebaseAuth;

// A listener's handle: destroying it (or cancel()) stops its callbacks at once.
class AuthListener {
public:
    AuthListener() = default;
    AuthListener(FirebaseAuth* auth, int stream, int id) : _auth(auth), _stream(stream), _id(id) {}
    AuthListener(AuthListener&& other) noexcept { *this = std::move(other); }
    AuthListener& operator=(AuthListener&& other) noexcept;
    AuthListener(const AuthListener&) = delete;
    AuthListener& operator=(const AuthListener&) = delete;
    ~AuthListener() { cancel(); }
    void cancel();
    bool isActive() const { return _auth && _id != 0; }

private:
    QPointer<FirebaseAuth> _auth;
    int _stream = 0;
    int _id = 0;
};

class FirebaseAuth : public QObject {
    Q_OBJECT
public:
    using UserCallback = std::function<void(const std::optional<User>&)>;
    using ErrorCallback = std::function<void(const engine::StreamError&)>;

    explicit FirebaseAuth(engine::BinaryMessenger* messenger = engine::appMessenger(), QObject* parent = nullptr);
    ~FirebaseAuth() override;
    // The application's client over the App messenger.
    static FirebaseAuth* instance();

    // The signed-in user as last reported; reload() asks the host.
    const std::optional<User>& currentUser() const { return _currentUser; }
    QCoro::Task<std::optional<User>> reload();

    [[nodiscard]] AuthListener authStateChanges(UserCallback onUser, ErrorCallback onError = {});
    [[nodiscard]] AuthListener userChanges(UserCallback onUser, ErrorCallback onError = {});

    QCoro::Task<UserCredential> signInAnonymously();
    QCoro::Task<UserCredential> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<UserCredential> createUserWithEmailAndPassword(QString email, QString password);
    QCoro::Task<UserCredential> signInWithCredential(AuthCredential credential);
    QCoro::Task<UserCredential> signInWithCustomToken(QString token);
    // Only the providers this system has; Apple and Google fail with "operation-not-allowed".
    QCoro::Task<UserCredential> signInWithProvider(QString providerId);
    QCoro::Task<UserCredential> linkWithProvider(QString providerId);
    QCoro::Task<> sendPasswordResetEmail(QString email);
    QCoro::Task<> confirmPasswordReset(QString code, QString newPassword);
    QCoro::Task<> signOut();

    // Operations on the signed-in user.
    QCoro::Task<UserCredential> linkWithCredential(AuthCredential credential);
    QCoro::Task<UserCredential> reauthenticateWithCredential(AuthCredential credential);
    QCoro::Task<> updatePassword(QString newPassword);
    QCoro::Task<> updateDisplayName(QString displayName);
    QCoro::Task<> updatePhotoURL(QString photoURL);

    // Second factor: the code goes to the phone (here: the local outbox); the answer is the
    // verification id to pair with the typed code.
    QCoro::Task<QString> verifyPhoneNumber(MultiFactorSession session, MultiFactorInfo hint);
    QCoro::Task<QString> verifyPhoneNumberForEnrollment(MultiFactorSession session, QString phoneNumber);
    QCoro::Task<UserCredential> resolveSignIn(MultiFactorSession session, MultiFactorAssertion assertion);
    QCoro::Task<MultiFactorSession> getMultiFactorSession();
    QCoro::Task<> enrollFactor(MultiFactorAssertion assertion, QString displayName);
    QCoro::Task<> unenrollFactor(QString factorUid);

Q_SIGNALS:
    void currentUserChanged();

private:
    friend class AuthListener;
    struct Stream {
        QString channel;
        engine::EventSubscription upstream;
        QHash<int, std::pair<UserCallback, ErrorCallback>> listeners;
        bool hasFirst = false;
    };

    engine::MethodChannel channel() const;
    QCoro::Task<QVariant> call(const char* method, QVariantMap args = {});
    QCoro::Task<UserCredential> credentialCall(const char* method, QVariantMap args);
    void setCurrentUser(const std::optional<User>& user);
    AuthListener addListener(int stream, UserCallback onUser, ErrorCallback onError);
    void removeListener(int stream, int id);

    engine::BinaryMessenger* _messenger;
    std::optional<User> _currentUser;
    Stream _streams[2];
    int _nextId = 1;
};

}  // namespace plugins::auth
