/*
 * Fills one flag per rule from the shared password policy, so the marks the page shows and the
 * passwords the service accepts follow the same checks.
 */
#include "app/utils/password_rules.h"

#include "plugins/auth/password_policy.h"

using plugins::auth::PasswordPolicy;

QString PasswordRules::specialCharacters() { return PasswordPolicy::specialCharacters().toString(); }

PasswordRules PasswordRules::of(const QString& password) {
    PasswordRules r;
    r.eightToTwelve = PasswordPolicy::hasLength(password);
    r.specialChar = PasswordPolicy::hasSpecial(password);
    r.upperCase = PasswordPolicy::hasUpper(password);
    r.number = PasswordPolicy::hasNumber(password);
    return r;
}
