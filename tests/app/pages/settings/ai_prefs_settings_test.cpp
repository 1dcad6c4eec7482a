// The AI preferences page against the embedded backend: defaults, stored values in any case, the tone
// written once as a whole number, topics stored by name, the built-in topics, and a failed write.
#include "app/pages/settings/ai_prefs_settings.h"
#include "app/pages/settings/settings_controls.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "backend/docstore/value.h"
#include "models/vornix_user.h"
#include "tests/app/pages/settings/settings_test_support.h"

using namespace Qt::StringLiterals;

namespace {

// Fixture for the page tests: start signs a member in, seeds that member's profile document and
// opens the page. profile, find and press are only usable after start has run.
class AIPrefsTest : public settings_test::SettingsFixture {
protected:
    // The two ASSERTs end the test if the page never opens or never reports loaded, so later find
    // and press calls never run on a null page.
    void start(const QVariantMap& profile) {
        uid = signInMember(u"ada@example.org"_s);
        putDocument(u"users/"_s + uid, profile);
        page = openPage<AIPrefsSettings>(u"/app/settings/ai-preference"_s, QSize(1100, 1400));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(spinUntil([&] { return page->isLoaded(); }));
    }
    // Reads the stored document again on each call, so the spinUntil lambdas below see writes as
    // they arrive.
    QVariantMap profile() { return document(u"users/"_s + uid); }
    // Looks a child up by object name. The tests dereference the result directly, so a renamed
    // widget fails as a crash rather than as an assertion.
    template <typename W = QWidget>
    W* find(const QString& name) { return page->findChild<W*>(name); }
    // Holds the button down for the full kPressMs on the test clock before releasing, the same
    // sequence under which the pill is seen at its pressed scale below.
    void press(QWidget* w) {
        QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
        clock.advance(PreferencePill::kPressMs);
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
    }

    AIPrefsSettings* page = nullptr;
};

// A profile with none of the AI keys: predictive typing on, sentiment awareness off, tone 50, and
// balanced persona and length.
TEST_F(AIPrefsTest, MissingKeysShowTheirDefaults) {
    start({{u"name"_s, u"Ada"_s}});
    EXPECT_TRUE(find<SettingsSwitch>(u"predictiveTypingSwitch"_s)->isChecked());
    EXPECT_FALSE(find<SettingsSwitch>(u"sentimentAwarenessSwitch"_s)->isChecked());
    EXPECT_EQ(find<ToneSlider>(u"toneSlider"_s)->value(), 50);
    EXPECT_TRUE(find<PreferencePill>(u"persona_balanced"_s)->isSelected());
    EXPECT_TRUE(find<PreferencePill>(u"length_balanced"_s)->isSelected());
}

// The stored "Scholar" selects the lower-case persona_scholar pill, so matching ignores case. The
// balanced default is then not selected as well.
TEST_F(AIPrefsTest, StoredPersonaInAnyCaseSelectsItsPill) {
    start({{u"persona"_s, u"Scholar"_s}});
    EXPECT_TRUE(find<PreferencePill>(u"persona_scholar"_s)->isSelected());
    EXPECT_FALSE(find<PreferencePill>(u"persona_balanced"_s)->isSelected());
}

TEST_F(AIPrefsTest, PressedPillShrinksThenWritesWithTextTime) {
    start({{u"name"_s, u"Ada"_s}});
    PreferencePill* pill = find<PreferencePill>(u"persona_creative"_s);
    QTest::mousePress(pill, Qt::LeftButton, {}, pill->rect().center());
    clock.advance(PreferencePill::kPressMs);
    // After the whole press time the pill sits at scale 0.96, checked to within 1e-3.
    EXPECT_NEAR(pill->scale(), 0.96, 1e-3);
    QTest::mouseRelease(pill, Qt::LeftButton, {}, pill->rect().center());
    // The write is asynchronous, so the test waits for it. updatedAt must then be ISO text with
    // milliseconds, not a number or a native date type.
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"persona"_s).toString() == u"creative"_s; }));
    const QVariant updatedAt = profile().value(u"updatedAt"_s);
    EXPECT_EQ(docstore::valueType(updatedAt), docstore::ValueType::String);
    EXPECT_TRUE(QDateTime::fromString(updatedAt.toString(), Qt::ISODateWithMs).isValid());
    EXPECT_TRUE(find<PreferencePill>(u"persona_creative"_s)->isSelected());
}

TEST_F(AIPrefsTest, ToneDragWritesOnceAsAWholeNumberAndTheProfileStaysReadable) {
    start({{u"tone"_s, 20}});
    ToneSlider* slider = find<ToneSlider>(u"toneSlider"_s);
    const int w = slider->width();
    const int y = slider->height() / 2;
    // Drags from a fifth of the width through the middle to about five sixths. Only the position
    // at release is stored.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(w / 5, y));
    QTest::mouseMove(slider, QPoint(w / 2, y));
    QTest::mouseMove(slider, QPoint(int(w * 0.8333), y));
    // Lets pending events run, so a write made during the drag would already be visible here.
    spin(100);
    EXPECT_EQ(profile().value(u"tone"_s).toInt(), 20) << "nothing is written while dragging";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(int(w * 0.8333), y));
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"tone"_s).toInt() != 20; }));
    const QVariant tone = profile().value(u"tone"_s);
    // The tone must be stored as an integer, not a double, and must equal valueAt for the release
    // x. The page therefore uses the same mapping as the static function.
    EXPECT_EQ(docstore::valueType(tone), docstore::ValueType::Integer);
    EXPECT_EQ(tone.toInt(), ToneSlider::valueAt(int(w * 0.8333), w));
    EXPECT_NO_THROW(VornixUser::fromMap(profile()));

    // A click at x = 0 maps to 0, the bottom of the range.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(0, y));
    EXPECT_TRUE(spinUntil([&] { return profile().value(u"tone"_s).toInt() == 0; }));
}

struct ToneCase {
    double x, width;
    int value;
};
// Traced cases: 199 of 200 is 99.5 and becomes 99, so the value is cut, not rounded; 101.9 of 200
// is 50.95 and becomes 50. Negative x and x past the width clamp to 0 and 100. A zero width gives
// 0 instead of dividing by zero.
TEST(ToneSliderValue, CutClampedWholeNumbers) {
    for (const ToneCase& c : {ToneCase{0, 200, 0}, ToneCase{-30, 200, 0}, ToneCase{199, 200, 99}, ToneCase{200, 200, 100},
                              ToneCase{250, 200, 100}, ToneCase{101.9, 200, 50}, ToneCase{5, 0, 0}})
        EXPECT_EQ(ToneSlider::valueAt(c.x, c.width), c.value) << c.x << " of " << c.width;
}

// With no catalogue from the backend, the culturalChips area holds exactly 18 built-in topic
// pills.
TEST_F(AIPrefsTest, EmptyCatalogueOffersTheEighteenBuiltInTopics) {
    start({{u"name"_s, u"Ada"_s}});
    EXPECT_EQ(find(u"culturalChips"_s)->findChildren<PreferencePill*>().size(), 18);
}

TEST_F(AIPrefsTest, TopicStoredByNameIsSelectedAndLeavesInEveryForm) {
    start({{u"culturalFocus"_s, QVariantList{u"Family"_s, u"business"_s}}});
    PreferencePill* family = find<PreferencePill>(u"topic_family"_s);
    ASSERT_TRUE(family->isSelected());
    // The first press deselects. The stored "Family" is removed even though its case differs from
    // the pill, leaving only "business".
    press(family);
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"culturalFocus"_s).toStringList() == QStringList{u"business"_s}; }));
    // The second press reselects. The topic is appended after the existing entries, in lower case.
    press(family);
    EXPECT_TRUE(spinUntil([&] {
        return profile().value(u"culturalFocus"_s).toStringList() == QStringList({u"business"_s, u"family"_s});
    }));
}

TEST_F(AIPrefsTest, FailedWriteShowsTheErrorAndKeepsTheChoice) {
    start({{u"name"_s, u"Ada"_s}});
    // Makes later store writes fail.
    takeStoreDown();
    press(find<PreferencePill>(u"length_concise"_s));
    // On failure the actual toast text is printed next to the assertion.
    EXPECT_TRUE(spinUntil([&] { return toastText().contains(u"unavailable"_s); })) << toastText().toStdString();
    // The pill stays selected after the failed write; it is not rolled back.
    EXPECT_TRUE(find<PreferencePill>(u"length_concise"_s)->isSelected());
}

}  // namespace
