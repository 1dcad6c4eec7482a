/*
 * Checks VornBookTokenCache. It keeps one token per account with its fetch time in milliseconds.
 * freshToken returns it only to that account and only while it is younger than fifty minutes.
 * clear forgets it, and handOffUrl builds the notebook address carrying the token.
 */
#include "app/services/vornbook_token_cache.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Times here are in milliseconds.
constexpr qint64 kMinute = 60'000;

struct AgeCase {
    const char* name;
    qint64 ageMs;
    bool fresh;
};

class TokenAge : public ::testing::TestWithParam<AgeCase> {};
// Freshness ends at exactly fifty minutes: 49 minutes 59 seconds is still fresh, while 50:00 is
// not.
TEST_P(TokenAge, FreshUnderFiftyWholeMinutes) {
    VornBookTokenCache cache;
    // Stored at time 1,000,000 and then asked at that time plus the case's age, so only the
    // difference matters.
    cache.store(u"u1"_s, u"tok"_s, 1'000'000);
    EXPECT_EQ(cache.freshToken(u"u1"_s, 1'000'000 + GetParam().ageMs).has_value(), GetParam().fresh);
}
INSTANTIATE_TEST_SUITE_P(Ages, TokenAge,
                         ::testing::Values(AgeCase{"justFetched", 0, true},
                                           AgeCase{"fortyNine59", 49 * kMinute + 59'000, true},
                                           AgeCase{"fifty", 50 * kMinute, false},
                                           AgeCase{"anHour", 60 * kMinute, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A token stored for alice is not returned for any other id, including an empty one.
TEST(TokenCache, NeverHandedToAnotherAccount) {
    VornBookTokenCache cache;
    cache.store(u"alice"_s, u"alice-token"_s, 0);
    EXPECT_EQ(cache.freshToken(u"alice"_s, kMinute), u"alice-token"_s);
    EXPECT_EQ(cache.freshToken(u"bob"_s, kMinute), std::nullopt);
    EXPECT_EQ(cache.freshToken(u""_s, kMinute), std::nullopt);
}

TEST(TokenCache, ClearedAtSignOut) {
    VornBookTokenCache cache;
    cache.store(u"alice"_s, u"alice-token"_s, 0);
    cache.clear();
    EXPECT_EQ(cache.freshToken(u"alice"_s, 0), std::nullopt);
}

TEST(TokenCache, AbsentTokenIsNotFresh) {
    VornBookTokenCache cache;
    // Storing no token leaves nothing fresh, even at age zero.
    cache.store(u"alice"_s, std::nullopt, 0);
    EXPECT_EQ(cache.freshToken(u"alice"_s, 0), std::nullopt);
}

// Every reserved character in the token is percent-encoded. "+" becomes %2B rather than being read
// back as a space, and "&" cannot split the query, so decoding returns the token unchanged.
TEST(HandOffUrl, TokenIsPercentEncoded) {
    const QUrl url = VornBookTokenCache::handOffUrl(QUrl(u"https://book.example.org"_s), u"a+b/c=d&e f"_s);
    EXPECT_EQ(url.path(), u"/notebook"_s);
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), u"https://book.example.org/notebook?token=a%2Bb%2Fc%3Dd%26e%20f"_s);
    // A reader of the query gets the token back exactly.
    EXPECT_EQ(QUrlQuery(url).queryItemValue(u"token"_s, QUrl::FullyDecoded), u"a+b/c=d&e f"_s);
}

// "notebook" is added after any existing path. A trailing slash is not doubled, and the port is
// kept.
TEST(HandOffUrl, AnAddressWithAPathKeepsIt) {
    const struct {
        const char* host;
        const char* handOff;
    } cases[] = {
        {"http://host/nb", "http://host/nb/notebook?token=t"},
        {"http://host/nb/", "http://host/nb/notebook?token=t"},
        {"https://host:8443/a/b", "https://host:8443/a/b/notebook?token=t"},
        {"https://host", "https://host/notebook?token=t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VornBookTokenCache::handOffUrl(QUrl(QString::fromLatin1(c.host)), u"t"_s).toString(QUrl::FullyEncoded),
                  QString::fromLatin1(c.handOff))
            << c.host;
}

}  // namespace
