// The embedded authentication service: guests, e-mail and password accounts (argon2id), linking a guest
// to an e-mail credential with its uid kept, profile name and photo, password change guarded by a
// recent sign-in, password reset and a second factor by SMS. Mails and SMS go to the Outbox. The
// signed-in user of this device survives a restart. Errors are ServiceError with the real service's
// codes.
#pragma once

#include "backend/auth/auth_user.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace backend {

class Clock;
class Outbox;
class SqliteDb;

class AuthService : public QObject {
    Q_OBJECT
public:
    // The tables this store keeps, as the statements that make them (the start-up check compares
    // a file with them). A table or column added later needs a way for older files to pass that check.
    static QString schema();
    static constexpr qint64 kRecentLoginMs = 5 * 60 * 1000;
    static constexpr qint64 kCodeLifetimeMs = 10 * 60 * 1000;
    static constexpr qint64 kResetLifetimeMs = 60 * 60 * 1000;
    static constexpr int kMaxCodeAttempts = 5;
    // The second factor of one account, whatever the sign-in or code: wrong codes within the window past
    // the budget lock it for kSecondFactorLockMs (and mail the account a notice); codes are sent at most
    // kMaxCodesPerSession to one sign-in (or enrolment) and kMaxCodesPerWindow to one account per window.
    static constexpr qint64 kCodeWindowMs = 60 * 60 * 1000;
    static constexpr int kMaxWrongCodesPerWindow = 10;
    static constexpr qint64 kSecondFactorLockMs = 60 * 60 * 1000;
    static constexpr int kMaxCodesPerSession = 3;
    static constexpr int kMaxCodesPerWindow = 10;
    static constexpr int kMaxPasswordFailures = 10;
    // Wrong passwords and wrong codes from one client address (over all its accounts and
    // connections) within the password window, past which its sign-ins are refused.
    static constexpr int kMaxFailuresPerClientAddress = 30;
    static constexpr int kMinPasswordLength = 6;
    // Above this many addresses with failures in memory, stale ones are swept before a new one is counted.
    static constexpr int kFailureSweepSize = 1024;

    // Accounts live in `databasePath`, created owner-only by the first write (until then nobody is
    // signed in and no account exists).
    AuthService(const QString& databasePath, const Clock& clock, Outbox& outbox, QObject* parent = nullptr);
    // The sign-in of one client of a server: the accounts are `accounts`, shared with the server's
    // other clients; who is signed in is kept in memory only, never as the machine's own user.
    AuthService(std::shared_ptr<SqliteDb> accounts, const Clock& clock, Outbox& outbox, QObject* parent = nullptr);
    ~AuthService() override;

    // The network address of the client this sign-in serves (a server's connection): its wrong
    // passwords and codes are counted for that address too, in the store every connection shares.
    void setClientAddress(const QString& address) { _clientAddress = address; }
    // The accounts store, made now if there is none yet (for the clients' sign-ins on a server).
    std::shared_ptr<SqliteDb> accountsStore();
    // Signs uid in again without a password because the caller has proved it otherwise (a server's
    // session credential). Not a recent sign-in. Fails with user-not-found for an account that is gone.
    void resumeSignIn(const QString& uid);

    std::optional<AuthUser> currentUser() const;
    // A change to uid's account that needs proof of who asks: uid must be this device's signed-in
    // user, signed in (or re-authenticated) within the last five minutes.
    void requireRecentLoginOf(const QString& uid) const;
    QString currentUid() const { return _currentUid; }
    // Ties the device's present sign-in to the App's record of it (users/{uid}/sessions/{session}), so
    // that ending the record ends the sign-in and a sign-out ends the record. Ignored unless uid is the
    // signed-in user. Tying another id ends the one tied before.
    void bindSession(const QString& uid, const QString& session);
    // The session id the present sign-in is tied to, or empty.
    QString currentSession() const { return _currentSession; }
    std::optional<AuthUser> userById(const QString& uid) const;

    QCoro::Task<SignInResult> signInAnonymously();
    // Signs in with a token made by createCustomToken (the backend's hand-off to another client).
    SignInResult signInWithCustomToken(const QString& token);
    QCoro::Task<SignInResult> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<SignInResult> createUserWithEmailAndPassword(QString email, QString password);
    QCoro::Task<SignInResult> linkWithEmailCredential(QString email, QString password);
    QCoro::Task<SignInResult> reauthenticateWithEmailCredential(QString email, QString password);
    QCoro::Task<> updatePassword(QString newPassword);
    void updateProfile(const std::optional<QString>& displayName, const std::optional<QString>& photoURL);
    void signOut();

    // Password reset: the mail with its one-time code goes to the outbox. Any well-formed address is
    // answered alike; only an account with a password gets a mail.
    void sendPasswordResetEmail(const QString& email);
    // Makes the link of the reset mail from its code (a page that calls confirmPasswordReset); without
    // one, the mail holds only the code.
    void setResetLinkMaker(std::function<QString(const QString& code)> maker) { _resetLink = std::move(maker); }
    QCoro::Task<> confirmPasswordReset(QString code, QString newPassword);

    // Second factor. A sign-in of an account with a phone factor fails with "multi-factor-auth-required"
    // whose details carry {"session": resolver id, "hints": [...]}.
    QString startSignInVerification(const QString& session, const QString& hintUid);
    SignInResult resolveSignIn(const QString& session, const QString& verificationId, const QString& code);
    // Enrolment of a phone factor by the signed-in user (needs a recent sign-in).
    QString multiFactorSession();
    QString startEnrollmentVerification(const QString& session, const QString& phoneNumber);
    void enrollPhoneFactor(const QString& verificationId, const QString& code, const QString& displayName);
    void unenrollFactor(const QString& factorUid);

    // The operator's hand in the second factor of an e-mail account (no caller checks and no code: the
    // operator vouches for the number). Both throw "invalid-email" and "user-not-found"; enrolment throws
    // "invalid-phone-number" and "second-factor-already-in-use", removal "multi-factor-info-not-found"
    // when the account has no phone. The account is told by mail.
    PhoneFactor enrollPhoneByOperator(const QString& email, const QString& phoneNumber);
    // Removes every phone of the account; answers how many there were.
    int removePhonesByOperator(const QString& email);

    // Administrative operations for the backend functions (no caller checks here).
    void deleteUser(const QString& uid);
    QString createCustomToken(const QString& uid, qint64 lifetimeMs);
    // The uid a still-valid custom token was made for, or empty.
    QString uidForCustomToken(const QString& token) const;

Q_SIGNALS:
    // The signed-in uid changed (sign-in, sign-out, deletion).
    void authStateChanged();
    // The signed-in user changed in any way, including authStateChanged.
    void userChanged();
    // The device's sign-in of uid, tied to session, has ended: a sign-out, another user's sign-in on
    // this device, or another id tied in its place. (Not sent when the account itself is deleted.)
    void signInEnded(const QString& uid, const QString& session);
    // An account was deleted (by this service; a server signs its other connections out).
    void accountDeleted(const QString& uid);

private:
    struct Verification {
        QString code;
        QString phone;
        QString purpose;  // "signIn" or "enroll"
        QString owner;    // resolver id or uid
        QString uid;      // the account the code proves
        qint64 expiresAt = 0;
        int attempts = 0;
    };
    struct Resolver {
        QString uid;
        qint64 expiresAt = 0;
        int codesSent = 0;
    };
    struct EnrollSession {
        QString uid;
        qint64 expiresAt = 0;
        int codesSent = 0;
    };

    // The store, made now if this device has none yet.
    SqliteDb& store();
    // Reads; a store not made yet has no rows.
    std::optional<QVariantList> one(const QString& sql, const QVariantList& params = {}) const;
    std::vector<QVariantList> rows(const QString& sql, const QVariantList& params = {}) const;
    AuthUser loadUser(const QString& uid) const;
    std::optional<AuthUser> findByEmail(const QString& normalizedEmail) const;
    AuthUser requireCurrent() const;
    void requireRecentLogin() const;
    SignInResult completeSignIn(const QString& uid, bool isNewUser, const QString& providerId);
    void setCurrent(const QString& uid, bool accountDeleted = false);
    void storeSession();
    int recentPasswordFailures(const QString& email) const;
    void notePasswordFailure(const QString& email);
    void forgetPasswordFailures(const QString& email);
    void checkNotThrottled(const QString& email) const;
    void noteFailure(const QString& key);
    // The key the client address's failures are counted under (empty without an address).
    QString clientAddressKey() const;
    void checkClientAddressNotThrottled() const;
    [[noreturn]] static void failWrongCredentials();
    // An argon2id hash of a random text, made once, checked against when the address has no password.
    QCoro::Task<QString> dummyHash();
    QString newVerification(const QString& phone, const QString& purpose, const QString& owner, const QString& uid,
                            int& codesSentToSession);
    // Codes sent ("sent") or wrong codes ("wrong") for uid in the current window.
    int secondFactorUse(const QString& uid, const QString& kind) const;
    void noteSecondFactorUse(const QString& uid, const QString& kind);
    void checkSecondFactorNotLocked(const QString& uid);
    void noteWrongCode(const QString& uid);
    Verification takeVerification(const QString& verificationId, const QString& code, const QString& purpose,
                                  const QString& owner);
    static QString normalizeEmail(const QString& email);
    static void validateEmail(const QString& email);
    static void validatePassword(const QString& password);
    static void validatePhoneNumber(const QString& phoneNumber);
    AuthUser requireEmailAccount(const QString& email) const;

    const Clock& _clock;
    Outbox& _outbox;
    const QString _path;
    std::shared_ptr<SqliteDb> _db;  // null until the store exists
    bool _keepsDeviceState = true;  // false: a server's client, signed in for its connection only
    QString _currentUid;
    QString _currentSession;
    qint64 _authTime = 0;
    QHash<QString, Verification> _verifications;
    QHash<QString, Resolver> _resolvers;
    QHash<QString, EnrollSession> _enrollSessions;
    QString _clientAddress;
    QHash<QString, QList<qint64>> _failures;  // e-mail → times of wrong passwords, while no store exists
    QString _dummyHash;
    std::function<QString(const QString&)> _resetLink;
};

}  // namespace backend
