/*
 * Checks the home page's pure text rules with table-driven cases: each parameterized suite runs
 * one assertion over a list of structs, and the final lambda turns each struct's name field into
 * the test name. The cases pin how a greeting is picked from three name sources, when an intent
 * adds a leading phrase, which chips exist, how a chip label maps to an intent, and which query
 * keys a conversation location carries and how they are percent-encoded.
 */
#include "app/utils/home_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace homerules;

namespace {

// One greeting row: the three name sources in priority order and the expected text, or nullopt
// when no greeting should be made.
struct GreetingCase {
    const char* name;
    QString nickname, profileName, displayName;
    std::optional<QString> greeting;
};

class Greeting : public ::testing::TestWithParam<GreetingCase> {};
TEST_P(Greeting, NicknameThenFirstWords) {
    const auto& c = GetParam();
    // The cases show the nickname is used whole ("Big Ade"), while a profile or display name is
    // trimmed and cut to its first word ("  Adeola Bello " gives "Adeola"); a name of only spaces
    // falls through to the next source, and all three blank give nullopt.
    EXPECT_EQ(greeting(c.nickname, c.profileName, c.displayName), c.greeting);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Greeting,
    ::testing::Values(
        GreetingCase{"wholeNickname", u"Big Ade"_s, u"Adeola Bello"_s, u"A"_s,
                     u"Hello Big Ade! What do you need my help with?"_s},
        GreetingCase{"firstWordOfName", u""_s, u"  Adeola Bello "_s, u"A"_s,
                     u"Hello Adeola! What do you need my help with?"_s},
        GreetingCase{"blankNameFallsToAccount", u""_s, u"   "_s, u"Kofi Mensah"_s,
                     u"Hello Kofi! What do you need my help with?"_s},
        GreetingCase{"nothing", u""_s, u""_s, u" "_s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// One prefix row: input text, intent id, and the text expected back.
struct PrefixCase {
    const char* name;
    QString text, intent, expected;
};
class IntentPrefix : public ::testing::TestWithParam<PrefixCase> {};
// Per the cases the check is case-insensitive: text that already asks to generate an image or for
// deep research comes back unchanged, and intents other than create_image and deep_research, or an
// empty one, add nothing.
TEST_P(IntentPrefix, AddedOnce) { EXPECT_EQ(withIntentPrefix(GetParam().text, GetParam().intent), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Cases, IntentPrefix,
    ::testing::Values(PrefixCase{"image", u"a red fox"_s, u"create_image"_s, u"Generate image: a red fox"_s},
                      PrefixCase{"imageAlreadyAsked", u"Please GENERATE Image of a fox"_s, u"create_image"_s,
                                 u"Please GENERATE Image of a fox"_s},
                      PrefixCase{"research", u"rivers"_s, u"deep_research"_s, u"Deep research on: rivers"_s},
                      PrefixCase{"researchAlreadyAsked", u"deep Research rivers"_s, u"deep_research"_s,
                                 u"deep Research rivers"_s},
                      PrefixCase{"otherIntent", u"a fox"_s, u"random_tip"_s, u"a fox"_s},
                      PrefixCase{"noIntent", u"a fox"_s, u""_s, u"a fox"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the ends of the list are pinned: the first chip's intent and the last chip's intent and
// prompt.
TEST(Suggestions, SixChipsWithTheirPrompts) {
    const auto& all = suggestions();
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all[0].intent, u"write_email"_s);
    EXPECT_EQ(all[5].intent, u"random_tip"_s);
    EXPECT_EQ(all[5].prompt, u"Give me a helpful productivity tip for today"_s);
}

TEST(Suggestions, IntentFromWholeLabel) {
    const QStringList labels = {u"Write an email"_s, u"Summarize"_s, u"Write code"_s,
                                u"Edit image"_s,     u"Translate"_s, u"Random tip"_s};
    EXPECT_EQ(intentForLabel(u"Write code"_s, labels), u"write_code"_s);
    EXPECT_EQ(intentForLabel(u"Random tip"_s, labels), u"random_tip"_s);
    // The label must equal a whole entry: one extra word gives nullopt.
    EXPECT_EQ(intentForLabel(u"Write code now"_s, labels), std::nullopt);
}

struct LocationCase {
    const char* name;
    QString text;
    std::optional<QString> intent;
    QStringList media;
    QString expected;
};
class ConversationLocation : public ::testing::TestWithParam<LocationCase> {};
// The thread id is fixed at T1; a key appears only when its value is non-empty, initialPrompt
// comes before intent, spaces encode as %20, and media URLs are joined by a comma that is itself
// encoded as %2C.
TEST_P(ConversationLocation, QueryKeysOnlyWhenGiven) {
    const auto& c = GetParam();
    EXPECT_EQ(conversationLocation(u"T1"_s, c.text, c.intent, c.media), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationLocation,
    ::testing::Values(
        LocationCase{"textOnly", u"hi & bye?"_s, std::nullopt, {}, u"/app/threads/T1?initialPrompt=hi%20%26%20bye%3F"_s},
        LocationCase{"attachmentsOnly", u""_s, std::nullopt, {u"https://x/a b"_s, u"https://x/c"_s},
                     u"/app/threads/T1?mediaUrl=https%3A%2F%2Fx%2Fa%20b%2Chttps%3A%2F%2Fx%2Fc"_s},
        LocationCase{"withIntent", u"tip"_s, u"random_tip"_s, {}, u"/app/threads/T1?initialPrompt=tip&intent=random_tip"_s},
        LocationCase{"nothing", u""_s, std::nullopt, {}, u"/app/threads/T1"_s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
