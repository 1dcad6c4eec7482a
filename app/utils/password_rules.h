// The password rules as the App shows them, one mark per rule, for registration and the password
// change alike; the rule itself is the account service's (backend/auth/password_policy.h), so the
// reset page never accepts what these refuse.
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
    static QString specialCharacters();
};
