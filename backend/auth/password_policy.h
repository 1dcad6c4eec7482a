// The one rule a new password must meet, wherever it is chosen: at registration and in the password
// change (the App shows each part of it while the user types) and on the reset page (the account
// service refuses a password that breaks it). 8 to 12 characters (UTF-16 code units), one special
// character of the fixed set, one capital A-Z and one digit 0-9. Header only: the account service
// keeps it, and the App reads it through the authentication bridge's plugins/auth/password_policy.h.
#pragma once

#include <QString>
#include <QStringView>

namespace backend {

struct PasswordPolicy {
    static constexpr int kMinLength = 8;
    static constexpr int kMaxLength = 12;
    // The 20 characters that count as special.
    static QStringView specialCharacters() { return u"!@#$%^&*(),.?\":{}|<>"; }

    static bool hasLength(QStringView p) { return p.size() >= kMinLength && p.size() <= kMaxLength; }
    static bool hasSpecial(QStringView p) {
        for (const QChar c : p)
            if (specialCharacters().contains(c)) return true;
        return false;
    }
    static bool hasUpper(QStringView p) {
        for (const QChar c : p)
            if (c >= u'A' && c <= u'Z') return true;
        return false;
    }
    static bool hasNumber(QStringView p) {
        for (const QChar c : p)
            if (c >= u'0' && c <= u'9') return true;
        return false;
    }
    static bool accepts(QStringView p) { return hasLength(p) && hasSpecial(p) && hasUpper(p) && hasNumber(p); }

    // What a refusal says, in the account service's words.
    static QString requirement() {
        return QStringLiteral("The password must have 8 to 12 characters, with a capital letter (A-Z), a digit (0-9) "
                              "and one of these: ") +
               specialCharacters().toString();
    }
};

}  // namespace backend
