// What the image studio decides from numbers and text: where a row rests and where its arrows go, the
// first prompt, the style text, and the location of a picture card.
#include "app/pages/images/studio_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Four styles (602 wide) in rows of 400 and 360: the ends are 202 and 242.
struct SnapCase {
    // The case's display name, used both by PrintTo and as the test name.
    const char* name;
    // Where the row's scroll position is when it is let go.
    double offset;
    // The largest scroll offset, which is the row's end.
    double maxExtent;
    // The offset snapTarget is expected to return.
    double target;
};
// Makes gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }
class Snap : public ::testing::TestWithParam<SnapCase> {};

TEST_P(Snap, RestsOnACardStartOrTheEnd) {
    // The style step is 154, as the arrow test's 2 cards = 308 shows. So 160 snaps back to 154, 40
    // to 0, and 190, within reach of the end 202, goes to 202.
    EXPECT_DOUBLE_EQ(studiorules::snapTarget(GetParam().offset, studiorules::kStyleStep, GetParam().maxExtent),
                     GetParam().target);
}

// Each case is named by its own name field through the lambda below.
INSTANTIATE_TEST_SUITE_P(Cases, Snap,
                         ::testing::Values(SnapCase{"AtTheEndStaysThere", 202, 202, 202},
                                           SnapCase{"NearTheEndGoesToTheEnd", 190, 202, 202},
                                           SnapCase{"NearACardStart", 160, 202, 154},
                                           SnapCase{"Start", 40, 202, 0},
                                           SnapCase{"WiderRowEnd", 242, 242, 242},
                                           SnapCase{"NothingToScroll", 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StudioArrows, MoveByCardsWithinTheRange) {
    // Narrow: 2 cards (308) forward from 0 in a row that ends at 242 stops at the end.
    EXPECT_DOUBLE_EQ(studiorules::arrowTarget(0, studiorules::kStyleStep, 2, true, 242), 242);
    // With the end far away, 2 × 154 = 308 is reached in full.
    EXPECT_DOUBLE_EQ(studiorules::arrowTarget(0, studiorules::kStyleStep, 2, true, 1000), 308);
    // Going back 3 × 154 = 462 from 462 lands exactly on 0.
    EXPECT_DOUBLE_EQ(studiorules::arrowTarget(462, studiorules::kStyleStep, 3, false, 1000), 0);
    // Three image steps come to 456, so each image step is 152.
    EXPECT_DOUBLE_EQ(studiorules::arrowTarget(0, studiorules::kImageStep, 3, true, 1000), 456);
    // The arrows dim within 5 of either end.
    EXPECT_FALSE(studiorules::canScrollLeft(5));
    EXPECT_TRUE(studiorules::canScrollLeft(5.5));
    // 242 − 236.5 = 5.5 is more than 5, so the right arrow stays on; at 237 the gap is exactly 5
    // and the arrow dims.
    EXPECT_TRUE(studiorules::canScrollRight(236.5, 242));
    EXPECT_FALSE(studiorules::canScrollRight(237, 242));
}

TEST(StudioPrompts, PictureToolPrefixAndStyleText) {
    // The prefix is added only for the "create_image" intent, and only when the text does not
    // already start with "Generate image".
    EXPECT_EQ(studiorules::firstPrompt(u"a lion at dawn"_s, u"create_image"_s), u"Generate image: a lion at dawn"_s);
    EXPECT_EQ(studiorules::firstPrompt(u"Generate image of a lion"_s, u"create_image"_s), u"Generate image of a lion"_s);
    EXPECT_EQ(studiorules::firstPrompt(QString(), u"create_image"_s), u"Generate image: "_s);
    // Any other intent, such as "deep_research", leaves the text as it is.
    EXPECT_EQ(studiorules::firstPrompt(u"a lion"_s, u"deep_research"_s), u"a lion"_s);

    EXPECT_EQ(studiorules::styleText(QString(), u"Pop Art"_s), u"Generate image in Pop Art style: "_s);
    EXPECT_EQ(studiorules::styleText(u"a lion at dawn"_s, u"Pop Art"_s), u"Generate image in Pop Art style: a lion at dawn"_s);
    // A new style replaces the existing style prefix instead of stacking a second one in front of
    // it.
    EXPECT_EQ(studiorules::styleText(u"Generate image in Pop Art style: a lion"_s, u"Pixel Art"_s),
              u"Generate image in Pixel Art style: a lion"_s);
}

TEST(StudioPictures, ACardOpensItsThreadUnderItsOwner) {
    Chat own;
    own.id = u"c1"_s;
    own.threadId = u"t1"_s;
    own.threadOwnerId = u"me"_s;
    // A chat in the user's own thread opens with only targetChatId.
    EXPECT_EQ(studiorules::imageLocation(own, u"me"_s), u"/app/threads/t1?targetChatId=c1"_s);
    Chat group = own;
    group.threadOwnerId = u"bo"_s;
    // authorId is added only when the thread's owner is someone other than the current user.
    EXPECT_EQ(studiorules::imageLocation(group, u"me"_s), u"/app/threads/t1?targetChatId=c1&authorId=bo"_s);
    Chat noThread = own;
    noThread.threadId.reset();
    // Without a threadId there is nowhere to go, and the location is empty.
    EXPECT_EQ(studiorules::imageLocation(noThread, u"me"_s), QString());
    Chat chatIdOnly = own;
    chatIdOnly.id.reset();
    chatIdOnly.chatId = u"c9"_s;
    // When id is absent, chatId supplies targetChatId.
    EXPECT_EQ(studiorules::imageLocation(chatIdOnly, u"me"_s), u"/app/threads/t1?targetChatId=c9"_s);
}

}  // namespace
