/*
 * Turns accounts, phone factors and sign-in results into the variant maps the authentication
 * protocol reports; SignInResult::toMap nests AuthUser::toMap, which nests each factor's toHint,
 * so a phone number appears only masked.
 */
#include "backend/auth/auth_user.h"

using namespace Qt::StringLiterals;

namespace backend {

// Keeps the last four characters and stars the rest, length unchanged: "+1234567890" (11
// characters) gives seven stars then "7890"; four or fewer characters become all stars.
QString PhoneFactor::maskPhone(const QString& phone) {
    if (phone.size() <= 4) return QString(phone.size(), u'*');
    return QString(phone.size() - 4, u'*') + phone.right(4);
}

QVariantMap PhoneFactor::toHint() const {
    return {{u"uid"_s, uid},
            {u"factorId"_s, u"phone"_s},
            {u"displayName"_s, displayName.isEmpty() ? QVariant() : QVariant(displayName)},
            {u"phoneNumber"_s, maskPhone(phoneNumber)},
            {u"enrollmentTimestamp"_s, enrollmentTime}};
}

QVariantMap AuthUser::toMap() const {
    QVariantList providers;
    // Only an account with a password lists a provider, and that entry uses the e-mail as its uid.
    if (hasPassword)
        providers.append(QVariantMap{{u"providerId"_s, u"password"_s}, {u"uid"_s, email}, {u"email"_s, email}});
    QVariantList enrolled;
    for (const PhoneFactor& f : factors) enrolled.append(f.toHint());
    // Empty texts are reported as null rather than as empty strings.
    auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    return {{u"uid"_s, uid},
            {u"email"_s, orNull(email)},
            {u"displayName"_s, orNull(displayName)},
            {u"photoURL"_s, orNull(photoURL)},
            {u"phoneNumber"_s, QVariant()},
            {u"isAnonymous"_s, isAnonymous},
            {u"emailVerified"_s, false},
            {u"providerData"_s, providers},
            {u"metadata"_s, QVariantMap{{u"creationTime"_s, creationTime}, {u"lastSignInTime"_s, lastSignInTime}}},
            {u"multiFactor"_s, QVariantMap{{u"enrolledFactors"_s, enrolled}}}};
}

QVariantMap SignInResult::toMap() const {
    return {{u"user"_s, user.toMap()},
            {u"additionalUserInfo"_s, QVariantMap{{u"isNewUser"_s, isNewUser}, {u"providerId"_s, providerId}}}};
}

}  // namespace backend
