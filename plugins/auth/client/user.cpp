/*
 * Turns the host's user and factor maps into User and MultiFactorInfo values. fromValue maps a
 * null or invalid answer to no user, and otherwise fromMap reads each key. A missing key gives an
 * empty string, false, or a time at 0 ms since the epoch in UTC.
 */
#include "plugins/auth/client/user.h"

using namespace Qt::StringLiterals;

namespace plugins::auth {

MultiFactorInfo MultiFactorInfo::fromMap(const QVariantMap& m) {
    return {m.value(u"uid"_s).toString(), m.value(u"factorId"_s).toString(), m.value(u"displayName"_s).toString(),
            m.value(u"phoneNumber"_s).toString(),
            QDateTime::fromMSecsSinceEpoch(m.value(u"enrollmentTimestamp"_s).toLongLong(), Qt::UTC)};
}

User User::fromMap(const QVariantMap& m) {
    User u;
    u.uid = m.value(u"uid"_s).toString();
    u.email = m.value(u"email"_s).toString();
    u.displayName = m.value(u"displayName"_s).toString();
    u.photoURL = m.value(u"photoURL"_s).toString();
    u.phoneNumber = m.value(u"phoneNumber"_s).toString();
    u.isAnonymous = m.value(u"isAnonymous"_s).toBool();
    u.emailVerified = m.value(u"emailVerified"_s).toBool();
    // Only each provider entry's providerId is kept; its uid and email are dropped.
    for (const QVariant& p : m.value(u"providerData"_s).toList())
        u.providerIds.append(p.toMap().value(u"providerId"_s).toString());
    const QVariantMap meta = m.value(u"metadata"_s).toMap();
    u.creationTime = QDateTime::fromMSecsSinceEpoch(meta.value(u"creationTime"_s).toLongLong(), Qt::UTC);
    u.lastSignInTime = QDateTime::fromMSecsSinceEpoch(meta.value(u"lastSignInTime"_s).toLongLong(), Qt::UTC);
    // Enrolled factors sit two levels down, under multiFactor.enrolledFactors; if either level is
    // missing, the list stays empty.
    for (const QVariant& f : m.value(u"multiFactor"_s).toMap().value(u"enrolledFactors"_s).toList())
        u.enrolledFactors.append(MultiFactorInfo::fromMap(f.toMap()));
    return u;
}

std::optional<User> User::fromValue(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return std::nullopt;
    return fromMap(value.toMap());
}

}  // namespace plugins::auth
