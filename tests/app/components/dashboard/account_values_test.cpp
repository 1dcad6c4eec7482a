/*
 * These tests cover how the account values are chosen. For the card, a profile value wins only
 * when it is non-empty, a nickname stands in for an empty name, and "Guest" and a placeholder
 * email are the last resort. The menu takes its values from the account snapshot alone. They also
 * cover how an avatar initial is taken from a name.
 */
#include "app/components/dashboard/account_values.h"
#include "app/components/user_avatar.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a profile with only the four fields these tests read. The avatar and email are absent
// unless given.
VornixUser profile(std::optional<QString> name, std::optional<QString> nickname, std::optional<QString> avatar = {},
                   std::optional<QString> email = {}) {
    VornixUser u;
    u.name = std::move(name);
    u.nickname = std::move(nickname);
    u.avatar = std::move(avatar);
    u.email = std::move(email);
    return u;
}

// An empty profile name falls through to the nickname "Dee", while the email still comes from the
// account because the profile has none.
TEST(AccountCard, NicknameWhenNameEmptyWhileMenuKeepsAccountName) {
    const AccountSnapshot account{u"Ada Obi"_s, u"ada@x.org"_s, std::nullopt};
    const auto card = accountvalues::card(account, profile(u""_s, u"Dee"_s));
    EXPECT_EQ(card.name, u"Dee"_s);
    EXPECT_EQ(card.email, u"ada@x.org"_s);
    EXPECT_EQ(accountvalues::menu(account).name, u"Ada Obi"_s);
}

TEST(AccountCard, ProfileOverridesOnlyWithNonEmptyValues) {
    const AccountSnapshot account{u"Ada"_s, u"ada@x.org"_s, u"https://p/a.png"_s};
    // The empty avatar string does not replace the account's picture, but the non-empty name and
    // email do.
    const auto card = accountvalues::card(account, profile(u"Adaeze"_s, u"Dee"_s, u""_s, u"new@x.org"_s));
    EXPECT_EQ(card, (AccountCardValues{u"Adaeze"_s, u"new@x.org"_s, u"https://p/a.png"_s}));
    // While the profile loads, the account's own values stand.
    EXPECT_EQ(accountvalues::card(account, std::nullopt), (AccountCardValues{u"Ada"_s, u"ada@x.org"_s, u"https://p/a.png"_s}));
}

// With nothing known, the card shows "Guest" and the placeholder email, while the menu shows
// "Guest" with an empty email.
TEST(AccountCard, BareAccountShowsGuestAndPlaceholder) {
    const AccountSnapshot bare{};
    const auto card = accountvalues::card(bare, std::nullopt);
    EXPECT_EQ(card.name, u"Guest"_s);
    EXPECT_EQ(card.email, QString::fromUtf16(accountvalues::kPlaceholderEmail));
    const auto menu = accountvalues::menu(bare);
    EXPECT_EQ(menu.name, u"Guest"_s);
    EXPECT_EQ(menu.email, u""_s);
}

struct InitialCase {
    QString name;
    QString initial;
};
class AvatarInitial : public ::testing::TestWithParam<InitialCase> {};
TEST_P(AvatarInitial, UpperFirstOrV) { EXPECT_EQ(UserAvatar::initialFor(GetParam().name), GetParam().initial); }
// The initial is upper-cased, and an empty name gives "V". A four-byte UTF-8 character comes back
// whole, both of its UTF-16 units, rather than as half of a surrogate pair.
INSTANTIATE_TEST_SUITE_P(Names, AvatarInitial,
                         ::testing::Values(InitialCase{u"queen"_s, u"Q"_s}, InitialCase{u""_s, u"V"_s},
                                           InitialCase{u"Émile"_s, u"É"_s},
                                           InitialCase{QString::fromUtf8("\xF0\x9D\x90\x80x"), QString::fromUtf8("\xF0\x9D\x90\x80")}));

}  // namespace
