// Sign-in for the whole application: guests, e-mail and password, Apple and Google, linking a guest to
// real credentials, password reset, sign-out, the account's name and photo, single-key updates of the
// profile users/{uid}, and the device's sign-in session id ("session_id"), which the backend uses to
// list and end sign-in sessions.
#pragma once

#include "models/auth_session_payload.h"
#include "plugins/auth/client/firebase_auth.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class AuthService {
public:
    static constexpr const char* kSessionIdKey = "session_id";

    // The authentication client of the application (made afresh when the host connection changes).
    static plugins::auth::FirebaseAuth& auth();
    // Lets the client go while the host connection it talks over still stands (before shutdown).
    static void releaseClient();
    static plugins::cloud_firestore::FirebaseFirestore& db();
    // What the Google access token is asked for, in this order: Gmail compose, Docs, Drive per-file.
    static const QStringList& googleScopes();

    static AuthSessionPayload generateSession();
    static std::optional<plugins::auth::User> getUser();
    // The session id kept on the device, or none.
    static QCoro::Task<std::optional<QString>> storedSessionId();
    static QCoro::Task<> clearSessionId();

    // Sign-ins that start a new session. Failures of the account service reach the caller.
    static QCoro::Task<plugins::auth::UserCredential> anonymousAuth();
    static QCoro::Task<plugins::auth::UserCredential> login(QString email, QString password);
    // Registration; a signed-in guest is linked instead and keeps its id and session.
    static QCoro::Task<> signUp(QString email, QString password, QString name);
    static QCoro::Task<> signInWithApple();
    // None on any failure, a cancelled sign-in included; a guest is never linked.
    static QCoro::Task<std::optional<plugins::auth::UserCredential>> signInWithGoogle();
    // An access token for googleScopes(), or none on any failure.
    static QCoro::Task<std::optional<QString>> getGoogleAccessToken();

    static QCoro::Task<> sendPasswordReset(QString email);
    static QCoro::Task<> signOut();

    // A partial update of users/{uid}: only the given keys change; fails with "not-found" when the
    // document does not exist.
    static QCoro::Task<> updateUser(QVariantMap data);
    // Without a signed-in user these do nothing.
    static QCoro::Task<> updateDisplayName(QString displayName);
    static QCoro::Task<> updatePhotoURL(QString photoURL);
};
