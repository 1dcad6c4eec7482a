// The signed-in account as the application sees it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace plugins::auth {

// One enrolled second factor, or a hint offered by a second-factor sign-in (number masked).
struct MultiFactorInfo {
    QString uid;
    QString factorId;  // "phone"
    QString displayName;
    QString phoneNumber;
    QDateTime enrollmentTime;
    static MultiFactorInfo fromMap(const QVariantMap& map);
};

struct User {
    QString uid;
    QString email;
    QString displayName;
    QString photoURL;
    QString phoneNumber;
    bool isAnonymous = false;
    bool emailVerified = false;
    QStringList providerIds;
    QDateTime creationTime;
    QDateTime lastSignInTime;
    QList<MultiFactorInfo> enrolledFactors;

    static User fromMap(const QVariantMap& map);
    // A user map or null from the host.
    static std::optional<User> fromValue(const QVariant& value);
};

}  // namespace plugins::auth
