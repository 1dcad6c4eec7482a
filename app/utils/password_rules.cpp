#include "app/utils/password_rules.h"

using namespace Qt::StringLiterals;

const QString& PasswordRules::specialCharacters() {
    static const QString set = u"!@#$%^&*(),.?\":{}|<>"_s;
    return set;
}

PasswordRules PasswordRules::of(const QString& password) {
    PasswordRules r;
    r.eightToTwelve = password.size() >= 8 && password.size() <= 12;
    for (const QChar c : password) {
        if (specialCharacters().contains(c)) r.specialChar = true;
        if (c >= u'A' && c <= u'Z') r.upperCase = true;
        if (c >= u'0' && c <= u'9') r.number = true;
    }
    return r;
}
