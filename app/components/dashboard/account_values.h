// What the account card and its menu show, from the signed-in account and the live profile.
#pragma once

#include "app/models/vornix_user.h"

#include <QString>

#include <optional>

// The signed-in account as the cards read it (each value possibly absent).
struct AccountSnapshot {
    std::optional<QString> displayName;
    std::optional<QString> email;
    std::optional<QString> photoUrl;
    bool isAnonymous = false;
};

struct AccountCardValues {
    QString name;
    QString email;
    QString photoUrl;
    bool operator==(const AccountCardValues&) const = default;
};

namespace accountvalues {

// Shown by the card when the account has no e-mail address.
inline constexpr const char16_t* kPlaceholderEmail = u"guest@vornix.app";

// The card: the account's values, then the profile's non-empty name (else nickname), avatar and e-mail.
AccountCardValues card(const AccountSnapshot& account, const std::optional<VornixUser>& profile);
// The menu reads the account only: display name or "Guest", and the e-mail or nothing.
AccountCardValues menu(const AccountSnapshot& account);

}  // namespace accountvalues
