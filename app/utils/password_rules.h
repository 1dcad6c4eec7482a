// The password rules shared by registration and the password change, so the two never disagree:
// 8 to 12 characters (UTF-16 code units), one special character of the fixed set, one capital A-Z
// and one digit 0-9.
#pragma once

#include <QString>

struct PasswordRules {
    bool eightToTwelve = false;
    bool specialChar = false;
    bool upperCase = false;
    bool number = false;

    static PasswordRules of(const QString& password);
    bool valid() const { return eightToTwelve && specialChar && upperCase && number; }
    // The 20 characters that count as special.
    static const QString& specialCharacters();
};
