// Credentials handed to sign-in, link and re-authentication, and the phone credential of a second factor.
#pragma once

#include <QString>
#include <QVariantMap>

namespace plugins::auth {

struct AuthCredential {
    QString providerId;
    QString email;
    QString password;
    QString idToken;  // an identity provider's token (Google)
    QVariantMap toMap() const;
};

struct EmailAuthProvider {
    static AuthCredential credential(const QString& email, const QString& password);
};

struct GoogleAuthProvider {
    static AuthCredential credential(const QString& idToken);
};

// The code a person typed for a verification id.
struct PhoneAuthCredential {
    QString verificationId;
    QString smsCode;
};

struct PhoneAuthProvider {
    static PhoneAuthCredential credential(const QString& verificationId, const QString& smsCode) {
        return {verificationId, smsCode};
    }
};

// Proof of a phone second factor, given to a resolver or to enrolment.
struct MultiFactorAssertion {
    PhoneAuthCredential credential;
};

struct PhoneMultiFactorGenerator {
    static MultiFactorAssertion getAssertion(const PhoneAuthCredential& credential) { return {credential}; }
};

}  // namespace plugins::auth
