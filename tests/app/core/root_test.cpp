#include "app/l10n/localization_scope.h"
#include "app/providers/providers.h"
#include "app/routes/app_router.h"
#include "app/theme/app_theme.h"
#include "app/pages/settings/data_transfer_modals.h"
#include "app/vornix.h"
#include "app_test_support.h"
#include "plugin_test_fixture.h"
#include "plugins/preferences/client/preferences.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "plugins/preferences/protocol.h"
#include "kit/router/navigator.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using plugins::preferences::Preferences;
using vornix_test::run;
using vornix_test::waitUntil;

namespace {

class TestAuth : public AuthStateSource {
public:
    kit::StreamController<std::optional<AuthUser>> events;
    kit::Stream<std::optional<AuthUser>> authStateChanges() override { return events.stream(); }
};

class TestDocs : public UserDocSource {
public:
    std::map<QString, kit::StreamController<UserDocSnapshot>> docs;
    kit::Stream<UserDocSnapshot> watchUserDoc(const QString& uid) override { return docs[uid].stream(); }
};

class RootTest : public vornix_test::PluginFixture {
protected:
    kit::ProviderContainer container;
    kit::ProviderScope scope{&container};
    TestAuth auth;
    TestDocs docs;
    std::unique_ptr<QWidget> window;
    Vornix* root = nullptr;

    void SetUp() override {
        testsupport::loadResources();
        plugins::preferences::PreferencesPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(plugins::preferences::kRegistrarName)));
        run(Preferences::remove(u"user_theme_mode"_s));
        setAuthStateSource(&auth);
        setUserDocSource(&docs);
    }
    void TearDown() override {
        window.reset();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);   // a mirrored language stays with the process
        AppTheme::apply(AppTheme::lightTheme());                // and so does the look
        setAuthStateSource(nullptr);
        setUserDocSource(nullptr);
    }
    void mount() {
        window = std::make_unique<QWidget>();
        window->resize(1024, 900);
        auto* l = new QVBoxLayout(window.get());
        l->setContentsMargins(0, 0, 0, 0);
        root = new Vornix(window.get());
        l->addWidget(root);
        window->show();
    }
    void profileLanguage(const QString& uid, const QVariant& language) {
        auth.events.add(AuthUser{uid, true, {}, {}});
        docs.docs[uid].add({uid, true, {{u"language"_s, language}}});
    }
    QString tableName() { return LocalizationScope::instance().current()->localeName(); }
};

}  // namespace

TEST_F(RootTest, AStoredDarkModeIsAppliedAfterTheFirstFrame) {
    run(Preferences::set(u"user_theme_mode"_s, qint64(2)));
    mount();
    EXPECT_FALSE(AppTheme::isDark());  // the first frame: the system's (light) look
    EXPECT_TRUE(waitUntil([&] { return AppTheme::isDark(); }));
    EXPECT_EQ(root->palette().color(QPalette::Window), QColor(0x020617));
}

// In the "system" mode the look follows the desktop's palette while the program runs; a mode the
// user chose does not.
TEST_F(RootTest, TheSystemModeFollowsTheDesktopsPaletteWhileRunning) {
    const QPalette desktop = QGuiApplication::palette();
    mount();
    ASSERT_EQ(themeProvider().state(), ThemeMode::System);
    ASSERT_FALSE(AppTheme::isDark());
    QPalette night = desktop;
    night.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
    night.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(night);
    EXPECT_TRUE(waitUntil([&] { return AppTheme::isDark(); }));
    QApplication::setPalette(desktop);
    EXPECT_TRUE(waitUntil([&] { return !AppTheme::isDark(); }));

    run(themeProvider().setTheme(ThemeMode::Light));
    QApplication::setPalette(night);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(AppTheme::isDark());
    QApplication::setPalette(desktop);
    run(themeProvider().setTheme(ThemeMode::System));
}

struct LanguageCase {
    QVariant language;
    QString locale;  // the locale in force afterwards
    QString table;   // the table shown
    friend void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.language.toString().toStdString(); }
};
class RootLanguage : public RootTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(RootLanguage, TheProfilesLanguageChoosesTheLocale) {
    mount();
    profileLanguage(u"u1"_s, GetParam().language);
    EXPECT_EQ(appLocaleProvider().state().toString(), GetParam().locale);
    EXPECT_EQ(tableName(), GetParam().table);
    // The window's own menu follows the language the window shows.
    EXPECT_EQ(window->property("interfaceLanguage").toString(), GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(Codes, RootLanguage,
                         ::testing::Values(LanguageCase{u"jp"_s, u"ja"_s, u"ja"_s},
                                           LanguageCase{u"en-US"_s, u"en_US"_s, u"en"_s},
                                           LanguageCase{u"fr_CA"_s, u"fr_CA"_s, u"fr"_s},
                                           LanguageCase{u"pcm"_s, u"pcm"_s, u"en"_s},
                                           LanguageCase{u""_s, u"en"_s, u"en"_s},
                                           LanguageCase{QVariant(), u"en"_s, u"en"_s}));

TEST_F(RootTest, AnEmptyLanguageOrSigningOutKeepsTheLastLocale) {
    mount();
    profileLanguage(u"u1"_s, u"sw"_s);
    EXPECT_EQ(tableName(), u"sw"_s);
    docs.docs[u"u1"_s].add({u"u1"_s, true, {{u"language"_s, u""_s}}});
    auth.events.add(std::nullopt);
    EXPECT_EQ(tableName(), u"sw"_s);
}

// The interface follows the signed-in account: after an account that chose French signs out, another
// account whose profile names no language gets the language chosen on the device before any sign-in
// (German here), never the previous account's.
TEST_F(RootTest, AnAccountWithoutALanguageGetsTheDevicesChoiceNotThePreviousAccounts) {
    mount();
    appLocaleProvider().setLocaleFromCode(u"de"_s);   // on the landing page, nobody signed in
    EXPECT_EQ(tableName(), u"de"_s);
    profileLanguage(u"b"_s, u"fr"_s);
    EXPECT_EQ(tableName(), u"fr"_s);
    auth.events.add(std::nullopt);
    profileLanguage(u"a"_s, QVariant());
    EXPECT_EQ(tableName(), u"de"_s);
    EXPECT_EQ(appLocaleProvider().state().toString(), u"de"_s);
    // Its own choice is kept as its own, and comes back with it.
    docs.docs[u"a"_s].add({u"a"_s, true, {{u"language"_s, u"sw"_s}}});
    EXPECT_EQ(tableName(), u"sw"_s);
}

// Pages read their texts when they are made, so a language picked while they are shown makes them anew
// in it, at the same location.
TEST_F(RootTest, ANewLanguageMakesTheShownPagesAnew) {
    mount();
    profileLanguage(u"u1"_s, u"en"_s);
    ASSERT_TRUE(waitUntil([&] { return router().rootNavigator()->topPage() != nullptr; }));
    QCoreApplication::processEvents();
    const QPointer<QWidget> before = router().rootNavigator()->topPage();
    const QString location = router().location();
    docs.docs[u"u1"_s].add({u"u1"_s, true, {{u"language"_s, u"sw"_s}}});
    EXPECT_EQ(tableName(), u"sw"_s);
    EXPECT_TRUE(waitUntil([&] { return before.isNull(); })) << "the page shown in English is still there";
    EXPECT_NE(router().rootNavigator()->topPage(), nullptr);
    EXPECT_EQ(router().location(), location);
}

TEST_F(RootTest, ArabicMirrorsTheWholeWindowAtOnceAndAnotherLanguageRestoresIt) {
    mount();
    auto* page = new QWidget(root);   // a page already shown follows without being rebuilt
    EXPECT_FALSE(page->isRightToLeft());
    profileLanguage(u"u1"_s, u"ar"_s);
    EXPECT_EQ(tableName(), u"ar"_s);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(page->isRightToLeft());
    docs.docs[u"u1"_s].add({u"u1"_s, true, {{u"language"_s, u"de"_s}}});
    EXPECT_EQ(tableName(), u"de"_s);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(page->isRightToLeft());
}

// The standard controls speak the interface language where the toolkit has a translation of its own
// (also the languages it ships only in a regional file, such as Portuguese and Chinese), and English
// otherwise; a later language without one takes the translation away again.
struct ControlsCase {
    const char* language;
    const char* undo;   // the first entry of a text field's own context menu
    const char* ok;     // the date picker's confirm button
    friend void PrintTo(const ControlsCase& c, std::ostream* os) { *os << c.language; }
};
class RootControls : public RootTest, public ::testing::WithParamInterface<ControlsCase> {};

TEST_P(RootControls, TheStandardControlsFollowTheLanguage) {
    mount();
    const auto undoText = [] {
        QLineEdit field;
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        return menu->actions().value(0) ? menu->actions().value(0)->text().section(u'\t', 0, 0) : QString();
    };
    const auto okText = [] {
        DatePickerPanel picker(u"From"_s, QDate(2025, 2, 4), QDate(2020, 1, 1), QDate(2030, 1, 1), false, false);
        return picker.findChild<QPushButton*>(u"selectDateButton"_s)->text();
    };
    profileLanguage(u"u1"_s, QString::fromUtf8(GetParam().language));
    EXPECT_EQ(undoText().toStdString(), GetParam().undo);
    EXPECT_EQ(okText().toStdString(), GetParam().ok);
    docs.docs[u"u1"_s].add({u"u1"_s, true, {{u"language"_s, u"kmb"_s}}});
    EXPECT_EQ(undoText().toStdString(), "&Undo");
    EXPECT_EQ(okText().toStdString(), "OK");
}

INSTANTIATE_TEST_SUITE_P(Languages, RootControls,
                         ::testing::Values(ControlsCase{"fr", "&Annuler", "OK"},
                                           ControlsCase{"de", "&R\u00fcckg\u00e4ngig", "OK"},
                                           ControlsCase{"pt", "&Desfazer", "OK"},
                                           ControlsCase{"zh", "\u64a4\u6d88(&U)", "\u786e\u5b9a"},
                                           ControlsCase{"ar", "&\u062a\u0631\u0627\u062c\u0639", "\u062d\u0633\u0646\u064b\u0627"},
                                           ControlsCase{"hr", "&Poni\u0161ti", "U redu"},
                                           ControlsCase{"yo", "&Undo", "OK"}, ControlsCase{"sw", "&Undo", "OK"}),
                         [](const auto& info) { return std::string(info.param.language); });

TEST_F(RootTest, ATapOutsideATextFieldTakesItsFocusAndStillReachesTheControl) {
    mount();
    auto* page = new QWidget(root);
    page->setGeometry(0, 0, 400, 200);
    auto* field = new QLineEdit(page);
    field->setGeometry(10, 10, 200, 30);
    auto* button = new QPushButton(u"Go"_s, page);
    button->setGeometry(10, 60, 100, 30);
    button->setFocusPolicy(Qt::NoFocus);
    page->show();
    page->raise();
    window->activateWindow();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(clicks, 1);
}
