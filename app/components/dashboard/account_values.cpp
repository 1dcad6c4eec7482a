/*
 * Derives the name, e-mail and photo address that the account card and the account menu show from
 * an AccountSnapshot; card() further lets a present profile override them.
 */
#include "app/components/dashboard/account_values.h"

using namespace Qt::StringLiterals;

namespace accountvalues {

namespace {
// An absent value becomes an empty string, so absent and empty are handled alike.
QString nonEmpty(const std::optional<QString>& v) { return v.value_or(QString()); }
}  // namespace

AccountCardValues card(const AccountSnapshot& account, const std::optional<VornixUser>& profile) {
    AccountCardValues v;
    // The dereference runs only when the optional holds a non-empty name; otherwise "Guest".
    v.name = nonEmpty(account.displayName).isEmpty() ? u"Guest"_s : *account.displayName;
    v.email = nonEmpty(account.email).isEmpty() ? QString::fromUtf16(kPlaceholderEmail) : *account.email;
    v.photoUrl = nonEmpty(account.photoUrl);
    if (profile) {
        // Each profile value replaces the account's only when non-empty; name is preferred over
        // nickname.
        if (!nonEmpty(profile->name).isEmpty())
            v.name = *profile->name;
        else if (!nonEmpty(profile->nickname).isEmpty())
            v.name = *profile->nickname;
        if (!nonEmpty(profile->avatar).isEmpty()) v.photoUrl = *profile->avatar;
        if (!nonEmpty(profile->email).isEmpty()) v.email = *profile->email;
    }
    return v;
}

AccountCardValues menu(const AccountSnapshot& account) {
    AccountCardValues v;
    v.name = nonEmpty(account.displayName).isEmpty() ? u"Guest"_s : *account.displayName;
    // Unlike card(), no placeholder: a missing e-mail stays empty.
    v.email = nonEmpty(account.email);
    v.photoUrl = nonEmpty(account.photoUrl);
    return v;
}

}  // namespace accountvalues
