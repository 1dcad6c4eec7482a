// The general settings page against the embedded backend: filling once from the profile, text saved
// after a pause (every field typed in, and at once when the page goes), the occupation and its "other"
// text, the notification switches with the device token, the theme previews and the upload line.
#include "app/components/form/custom_input.h"
#include "app/pages/settings/general_settings.h"
#include "app/pages/settings/settings_controls.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "backend/docstore/value.h"
#include "tests/app/pages/settings/settings_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Fixture that stores the given profile before opening the page, so the page fills from it.
class GeneralSettingsTest : public settings_test::SettingsFixture {
protected:
    void start(const QVariantMap& profile) {
        uid = signInMember(u"ada@example.org"_s);
        putDocument(u"users/"_s + uid, profile);
        general = openPage<GeneralSettings>(u"/app/settings/general"_s);
        ASSERT_NE(general, nullptr);
        // Fields are only compared after isLoaded, once the profile has arrived.
        ASSERT_TRUE(spinUntil([&] { return general->isLoaded(); }));
    }
    QLineEdit* field(const QString& key) { return general->findChild<CustomInput*>(key + u"Field"_s)->lineEdit(); }
    // Focus and select-all make the typed keys replace the field's text and trigger the same edit
    // handling a user's typing does.
    void type(const QString& key, const QString& text) {
        QLineEdit* edit = field(key);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    QVariantMap profile() { return document(u"users/"_s + uid); }
    // updatedAt must be stored as a timestamp value, not as text or a number.
    static bool isTimestamp(const QVariant& v) { return docstore::valueType(v) == docstore::ValueType::Timestamp; }

    GeneralSettings* general = nullptr;
};

TEST_F(GeneralSettingsTest, FillsFromTheProfileOnce) {
    start({{u"name"_s, u"Ada"_s}, {u"nickname"_s, u"Ace"_s}, {u"workType"_s, u"finance"_s},
           {u"pushNotification"_s, true}});
    EXPECT_EQ(field(u"name"_s)->text(), u"Ada"_s);
    EXPECT_EQ(field(u"nickname"_s)->text(), u"Ace"_s);
    auto* menu = general->findChild<QComboBox*>(u"occupationMenu"_s);
    EXPECT_EQ(menu->currentData().toString(), u"finance"_s);
    EXPECT_TRUE(general->findChild<SettingsSwitch*>(u"pushNotificationSwitch"_s)->isChecked());
    EXPECT_FALSE(general->findChild<SettingsSwitch*>(u"emailNotificationSwitch"_s)->isChecked());
    // Once loaded, the placeholder skeleton is hidden.
    EXPECT_FALSE(general->findChild<SettingsSkeleton*>()->isVisible());
    // A later change of the stored profile does not overwrite the page.
    putDocument(u"users/"_s + uid, {{u"name"_s, u"Someone else"_s}});
    spin(100);
    EXPECT_EQ(field(u"name"_s)->text(), u"Ada"_s);
}

TEST_F(GeneralSettingsTest, AnUnknownOccupationShowsTheHintAndNoOtherField) {
    // "astronaut" matches no menu entry, so nothing is selected (index -1) and the "other" text
    // field stays hidden.
    start({{u"name"_s, u"Ada"_s}, {u"work"_s, u"astronaut"_s}});
    EXPECT_EQ(general->findChild<QComboBox*>(u"occupationMenu"_s)->currentIndex(), -1);
    EXPECT_FALSE(general->findChild<CustomInput*>(u"otherWorkField"_s)->isVisible());
}

TEST_F(GeneralSettingsTest, SavesEveryFieldTypedWithinOnePause) {
    start({{u"name"_s, u"Ada"_s}});
    type(u"name"_s, u"Grace"_s);
    // The nickname is typed 300 ms into the pause and restarts it: a further kSaveDelayMs - 1
    // saves nothing, and the last 1 ms saves both fields in one go.
    clock.advance(300);
    // The trailing space must survive, since the nickname is saved as typed.
    type(u"nickname"_s, u"Amazing Grace "_s);
    clock.advance(GeneralSettings::kSaveDelayMs - 1);
    spin(50);
    EXPECT_EQ(profile().value(u"name"_s).toString(), u"Ada"_s) << "nothing is saved before the pause ends";
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"nickname"_s).toString() == u"Amazing Grace "_s; }));
    EXPECT_EQ(profile().value(u"name"_s).toString(), u"Grace"_s);
    EXPECT_TRUE(isTimestamp(profile().value(u"updatedAt"_s)));
    // The signed-in user's display name follows the saved name.
    EXPECT_TRUE(spinUntil([&] { return AuthService::getUser()->displayName == u"Grace"_s; }));
}

TEST_F(GeneralSettingsTest, LeavingThePageSavesWhatIsPending) {
    start({{u"name"_s, u"Ada"_s}});
    type(u"name"_s, u"Grace Hopper"_s);
    // Navigating away before the pause ends must still save the pending text.
    router->go(u"/app/settings/account"_s);
    spin(30);
    EXPECT_TRUE(spinUntil([&] { return profile().value(u"name"_s).toString() == u"Grace Hopper"_s; }));
}

TEST_F(GeneralSettingsTest, OtherOccupationWritesWorkFromTheOtherText) {
    start({{u"name"_s, u"Ada"_s}, {u"workType"_s, u"finance"_s}});
    auto* menu = general->findChild<QComboBox*>(u"occupationMenu"_s);
    const int other = menu->findData(u"other"_s);
    menu->setCurrentIndex(other);
    // setCurrentIndex does not emit activated, so the test emits it to act like a user's choice.
    Q_EMIT menu->activated(other);
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"workType"_s).toString() == u"other"_s; }));
    // Choosing "other" writes work as "other" until some other text is typed.
    EXPECT_EQ(profile().value(u"work"_s).toString(), u"other"_s);
    EXPECT_TRUE(isTimestamp(profile().value(u"updatedAt"_s)));
    ASSERT_TRUE(general->findChild<CustomInput*>(u"otherWorkField"_s)->isVisible());

    type(u"otherWork"_s, u"Beekeeper"_s);
    clock.advance(GeneralSettings::kSaveDelayMs);
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"otherWork"_s).toString() == u"Beekeeper"_s; }));
    // After the pause, work takes the typed occupation.
    EXPECT_EQ(profile().value(u"work"_s).toString(), u"Beekeeper"_s);
}

TEST_F(GeneralSettingsTest, NotificationSwitchWritesTheTokenUnderBothKeys) {
    start({{u"name"_s, u"Ada"_s}});
    click(general->findChild<SettingsSwitch*>(u"emailNotificationSwitch"_s));
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"emailNotification"_s).toBool(); }));
    const QVariantMap p = profile();
    // The device token is stored under both fcmToken and token, with equal values.
    EXPECT_TRUE(p.contains(u"fcmToken"_s));
    EXPECT_TRUE(p.contains(u"token"_s));
    EXPECT_EQ(p.value(u"fcmToken"_s), p.value(u"token"_s));
    EXPECT_TRUE(isTimestamp(p.value(u"updatedAt"_s)));
}

TEST_F(GeneralSettingsTest, ThemePreviewSetsTheMode) {
    start({{u"name"_s, u"Ada"_s}});
    click(general->findChild<QWidget*>(u"themePreview_dark"_s));
    // The theme changes at once, with no save pause.
    EXPECT_EQ(themeProvider().state(), ThemeMode::Dark);
    click(general->findChild<QWidget*>(u"themePreview_light"_s));
    EXPECT_EQ(themeProvider().state(), ThemeMode::Light);
}

TEST_F(GeneralSettingsTest, WithoutAPictureTheCircleShowsTheInitialAndRemoveIsOff) {
    start({{u"name"_s, u"grace"_s}});
    // The initial is upper-cased from the name "grace".
    EXPECT_EQ(general->findChild<QWidget*>(u"generalAvatar"_s)->accessibleName(), u"G"_s);
    EXPECT_FALSE(general->findChild<QPushButton*>(u"removeAvatar"_s)->isEnabled());
    EXPECT_TRUE(general->findChild<QPushButton*>(u"changeAvatar"_s)->isEnabled());
}

struct UploadCase {
    const char* name;
    qint64 sent, total;
    const char* status;
    double share;   // < 0: busy, no share
    friend void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }
};
class UploadLine : public ::testing::TestWithParam<UploadCase> {};

TEST_P(UploadLine, StatusAndBar) {
    const auto& c = GetParam();
    // The status adds a whole-number percentage to the label, and the share is the exact fraction
    // sent.
    EXPECT_EQ(GeneralSettings::uploadStatus(u"Sending"_s, c.sent, c.total), QString::fromUtf8(c.status));
    const auto share = GeneralSettings::uploadShare(c.sent, c.total);
    if (c.share < 0) {
        EXPECT_FALSE(share.has_value());
    } else {
        ASSERT_TRUE(share.has_value());
        EXPECT_DOUBLE_EQ(*share, c.share);
    }
}

// 999 of 1000 shows 99 %, cut rather than rounded, while its share stays 0.999; a total of 0 gives
// the bare label and no share.
INSTANTIATE_TEST_SUITE_P(Cases, UploadLine,
                         ::testing::Values(UploadCase{"start", 0, 1000, "Sending (0%)", 0.0},
                                           UploadCase{"cutNotRounded", 999, 1000, "Sending (99%)", 0.999},
                                           UploadCase{"done", 1000, 1000, "Sending (100%)", 1.0},
                                           UploadCase{"unknownTotalIsBusy", 500, 0, "Sending", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
