// An account as the authentication service keeps and reports it.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace backend {

struct PhoneFactor {
    QString uid;
    QString phoneNumber;
    QString displayName;
    qint64 enrollmentTime = 0;
    // The hint a second-factor sign-in shows: the number masked but for its last digits.
    QVariantMap toHint() const;
    static QString maskPhone(const QString& phone);
};

struct AuthUser {
    QString uid;
    QString email;  // empty for guests
    QString displayName;
    QString photoURL;
    bool isAnonymous = true;
    bool hasPassword = false;
    qint64 creationTime = 0;
    qint64 lastSignInTime = 0;
    QList<PhoneFactor> factors;

    // The user map of the authentication protocol (no password material, ever).
    QVariantMap toMap() const;
};

struct SignInResult {
    AuthUser user;
    bool isNewUser = false;
    QString providerId;  // "anonymous", "password", "phone"
    QVariantMap toMap() const;
};

}  // namespace backend
