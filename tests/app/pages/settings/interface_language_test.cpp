// Every text the account menu, the settings tabs and the import dialog show comes from the table of the
// interface language in force: no English text of a key the language translates slips through.
#include "app/components/dashboard/user_info_ui.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/supported_locales.h"
#include "app/pages/settings/data_transfer_modals.h"
#include "tests/app/pages/settings/settings_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Runs each test once per language code given to INSTANTIATE_TEST_SUITE_P. That language's table
// is installed before the test body, and English is put back after it.
class InterfaceLanguage : public settings_test::SettingsFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // GetParam returns the const char* code from the instantiation. The base fixture's SetUp
        // runs first, so its window exists before any widget is built on it.
        use(QString::fromLatin1(GetParam()));
    }
    void TearDown() override {
        // English goes back before the base TearDown, so any test that runs later, in this suite
        // or another, starts from the English table.
        use(u"en"_s);
        SettingsFixture::TearDown();
    }
    static void use(const QString& code) {
        // The parsed code is resolved to a supported locale. That one resolved locale both sets
        // the application's layout direction and picks the table that becomes current.
        const AppLocale locale = resolveLocale(parseLocaleFromCode(code));
        QGuiApplication::setLayoutDirection(layoutDirectionFor(locale));
        LocalizationScope::instance().install(AppLocalizations::delegate.load(locale));
    }
    // Reads the table through the scope on every call, so it always reflects the last install made
    // by use().
    const AppLocalizations& table() const { return *LocalizationScope::instance().current(); }

    // Each key's text in the language in force is among the shown texts.
    void expectShown(const QStringList& shown, const QStringList& keys) const {
        for (const QString& key : keys)
            EXPECT_TRUE(shown.contains(table().textByKey(key)))
                << key.toStdString() << " should read \"" << table().textByKey(key).toStdString() << "\"; shown: "
                << shown.join(u" | "_s).toStdString();
    }
    // No shown text is the English text of a key that the language in force words otherwise.
    void expectNoEnglishLeak(const QStringList& shown) const {
        const AppLocalizationsEn en;
        for (const QString& text : shown) {
            for (const QString& key : AppLocalizations::keys()) {
                // Message keys are skipped. A shown text fails only when it equals a key's English
                // text and the current table words that key differently, so a language that keeps
                // the English word for a key still passes.
                if (!AppLocalizations::isMessage(key) && text == en.textByKey(key)) {
                    EXPECT_EQ(table().textByKey(key).toStdString(), text.toStdString())
                        << "\"" << text.toStdString() << "\" is the English text of " << key.toStdString();
                }
            }
        }
    }
    static QStringList widgetTexts(const QWidget* root) {
        QStringList out;
        // findChildren searches every descendant, so texts in nested widgets count too; empty
        // texts are dropped, so icon-only buttons add nothing.
        for (const QLabel* l : root->findChildren<QLabel*>())
            if (!l->text().isEmpty()) out << l->text();
        for (const QAbstractButton* b : root->findChildren<QAbstractButton*>())
            if (!b->text().isEmpty()) out << b->text();
        return out;
    }
};

TEST_P(InterfaceLanguage, AccountMenu) {
    auto* card = new UserInfoUI(window.get());
    card->setAccount(AccountSnapshot{u"Ada Okafor"_s, u"ada@example.org"_s, std::nullopt, false});
    card->show();
    card->showMenu();
    ASSERT_NE(card->openMenu(), nullptr);
    QStringList shown;
    // The number of entries read comes from UserOptions::entries(), so the open menu must hold at
    // least that many for entryText to succeed.
    for (int i = 0; i < UserOptions::entries().size(); ++i) shown << card->openMenu()->entryText(i);
    expectShown(shown, {u"help_support"_s, u"settings"_s, u"log_out"_s});
    expectNoEnglishLeak(shown);
}

TEST_P(InterfaceLanguage, SettingsTitleAndTabs) {
    openSettings(u"/app/settings/general"_s);
    QStringList shown{frame()->findChild<QLabel*>(u"settingsTitle"_s)->text()};
    QStringList keys{u"settings"_s};
    for (const SettingsTabInfo& tab : SettingsTab::tabs()) {
        // Tab labels are taken from each tab item's accessible name, looked up by the tab's path,
        // and paired with the tab's label key.
        shown << frame()->tabStrip()->item(tab.path)->accessibleName();
        keys << tab.labelKey;
    }
    expectShown(shown, keys);
    expectNoEnglishLeak(shown);
}

TEST_P(InterfaceLanguage, ImportDialog) {
    auto* dialog = new ImportDataModal(false, false, window.get());
    dialog->show();
    const QStringList shown = widgetTexts(dialog);
    expectShown(shown, {u"import_data_title"_s, u"import_data_subtitle"_s, u"select_file"_s, u"cancel"_s,
                        u"import_data_button"_s});
    expectNoEnglishLeak(shown);
}

// Five codes, so each TEST_P below runs five times, once per code.
INSTANTIATE_TEST_SUITE_P(Languages, InterfaceLanguage, ::testing::Values("fr", "ar", "de", "zh", "kmb"));

}  // namespace
