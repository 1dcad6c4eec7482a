// Pictures of the settings pages for looking at (light and dark, wide and narrow), written to
// $VORNIX_SHOTS_DIR or /tmp/settings_shots. Run with --gtest_also_run_disabled_tests --gtest_filter=*Shots*.
#include "app/pages/settings/account_dialogs.h"
#include "app/pages/settings/account_settings.h"
#include "app/pages/settings/ai_prefs_settings.h"
#include "backend/docstore/value.h"
#include "app/pages/settings/general_settings.h"
#include "app/pages/settings/language_settings.h"
#include "app/pages/settings/data_transfer_modals.h"
#include "app/pages/settings/privacy_settings.h"
#include "app/pages/settings/feedback_settings.h"
#include "app/pages/settings/support_settings.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/supported_locales.h"
#include "app/theme/app_theme.h"
#include "app/providers/providers.h"
#include "tests/app/pages/settings/settings_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

// A separate fixture name, so that the *Shots* filter selects these tests while they stay disabled
// by default.
class SettingsShots : public settings_test::SettingsFixture {};

// Builds a LanguageModel from a display name, a country code and a language code, copying each
// from UTF-8.
LanguageModel lang(const char* name, const char* country, const char* code) {
    LanguageModel l;
    l.name = QString::fromUtf8(name);
    l.countryCode = QString::fromUtf8(country);
    l.languageCode = QString::fromUtf8(code);
    return l;
}

// For each theme, width and page, opens a fresh settings window on that page alone and saves a
// picture as it opens and another scrolled to its end. The language page also gets a picture of
// its selector sheet.
TEST_F(SettingsShots, DISABLED_Pages) {
    // The output directory comes from the environment, with the default shown. mkpath creates any
    // missing parents and succeeds if the directory already exists.
    const QString dir = qEnvironmentVariable("VORNIX_SHOTS_DIR", u"/tmp/settings_shots"_s);
    QDir().mkpath(dir);
    uid = signInMember(u"adaeze@example.org"_s, u"Adaeze Okafor"_s);
    // The catalogue is the full list the language page can offer. Only its first three entries are
    // stored on the profile as the member's available languages.
    const QList<LanguageModel> catalogue{lang("English", "GBR", "en"), lang("French", "FRA", "fr"),
                                         lang("Yoruba", "NG", "yo"),   lang("Hausa", "NG", "ha"),
                                         lang("Igbo", "NG", "ig"),     lang("Swahili", "KEN", "sw"),
                                         lang("Amharic", "ETH", "am"), lang("Portuguese", "POR", "pt"),
                                         lang("Zulu", "ZAF", "zu"),    lang("Twi", "GHA", "ak")};
    QVariantList available;
    // Each available language is stored through its JSON form as a plain map, so the document
    // holds ordinary values.
    for (int i : {0, 1, 2}) available << catalogue[i].toJSON().toMap();
    putDocument(u"users/"_s + uid, {{u"name"_s, u"Adaeze Okafor"_s}, {u"nickname"_s, u"Ada"_s},
                                    {u"workType"_s, u"other"_s}, {u"otherWork"_s, u"Beekeeper"_s},
                                    {u"pushNotification"_s, true}, {u"persona"_s, u"scholar"_s}, {u"tone"_s, 70},
                                    {u"culturalFocus"_s, QVariantList{u"family"_s, u"music_rhythm"_s}},
                                    {u"language"_s, u"en"_s}, {u"availableLanguages"_s, available}});
    // Sets the global language list to the whole catalogue, so the page offers all ten languages
    // and not just the three on the profile.
    globalLanguages().set(catalogue);
    const std::pair<const char*, std::function<QWidget*()>> pages[] = {
        {"general", [] { return new GeneralSettings; }},
        {"ai-preference", [] { return new AIPrefsSettings; }},
        {"language", [] { return new LanguageSettings; }}};
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(1024, 900), QSize(600, 900)}) {
            for (const auto& [name, make] : pages) {
                const QString path = u"/app/settings/"_s + QString::fromLatin1(name);
                // Only this page's route gets a real builder. The other tabs keep their NamedPage
                // placeholders, since only this page is pictured.
                openSettings(path, size, {{path, [make](const kit::RouteState&) { return make(); }}});
                window->setDark(dark);
                spin(100);
                // Advancing the fake clock lets animations and delayed loads finish before the
                // grab.
                clock.advance(400);
                spin(50);
                // The tag combines page, theme and width, for example general_dark_600.
                const QString tag = QString::fromLatin1(name) + (dark ? u"_dark_"_s : u"_light_"_s) +
                                    QString::number(size.width());
                window->grab().save(dir + u"/"_s + tag + u".png"_s);
                // Every scrollable area is moved to its end, which covers pages whose scroll area
                // is nested.
                for (QScrollArea* area : window->findChildren<QScrollArea*>())
                    if (area->verticalScrollBar()->maximum() > 0) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                spin(30);
                window->grab().save(dir + u"/"_s + tag + u"_end.png"_s);
                if (QString::fromLatin1(name) == u"language"_s) {
                    // Opens the sheet by calling the page's method directly, without going through
                    // a tap.
                    window->findChild<LanguageSettings*>()->_showActiveLanguageSelectorSheet();
                    spin(50);
                    clock.advance(400);
                    spin(50);
                    window->grab().save(dir + u"/language_sheet"_s + (dark ? u"_dark_"_s : u"_light_"_s) +
                                        QString::number(size.width()) + u".png"_s);
                }
                // The window and router are dropped after each picture set, so the next
                // openSettings starts from a new window.
                window.reset();
                router.reset();
            }
        }
    }
}

// The privacy page and each view of its dialogs.
TEST_F(SettingsShots, DISABLED_Privacy) {
    const QString dir = qEnvironmentVariable("VORNIX_SHOTS_DIR", u"/tmp/settings_shots"_s);
    QDir().mkpath(dir);
    uid = signInMember(u"adaeze@example.org"_s, u"Adaeze Okafor"_s);
    putDocument(u"users/"_s + uid, {{u"name"_s, u"Adaeze Okafor"_s}, {u"improveAI"_s, true}});
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(1024, 900), QSize(600, 900)}) {
            const QString tag = (dark ? u"_dark_"_s : u"_light_"_s) + QString::number(size.width());
            // Lets pending work and animations settle, then saves privacy_<name><tag>.png, for
            // example privacy_memory_light_1024.png.
            auto shot = [&](const QString& name) {
                spin(30);
                clock.advance(400);
                spin(30);
                window->grab().save(dir + u"/privacy_"_s + name + tag + u".png"_s);
            };
            // Clicks the named button inside every widget with the dialog's object name. It does
            // nothing if the dialog or the button is absent.
            auto pressIn = [&](const QString& dialogName, const QString& button) {
                for (QWidget* d : window->findChildren<QWidget*>(dialogName))
                    if (auto* b = d->findChild<QAbstractButton*>(button)) click(b);
            };
            // Reopens the privacy page from scratch, so each dialog is pictured over a clean page
            // with no earlier dialog still open. An empty button name opens the page without
            // clicking anything.
            auto openFromPage = [&](const QString& button) {
                openSettings(u"/app/settings/privacy"_s, size,
                             {{u"/app/settings/privacy"_s, [](const kit::RouteState&) { return new PrivacySettings; }}});
                window->setDark(dark);
                spin(100);
                clock.advance(400);
                if (!button.isEmpty()) click(window->findChild<QWidget*>(button));
            };
            openFromPage({});
            shot(u"page"_s);
            // The protection view opens from the page already shown, so no reopen is needed here.
            click(window->findChild<QWidget*>(u"howWeProtectRow"_s));
            shot(u"protection"_s);
            openFromPage(u"manageMemoryButton"_s);
            shot(u"memory"_s);
            // The providers view is reached from inside the memory dialog, so the dialog has to be
            // open first.
            pressIn(u"MemoryPreferencesModal"_s, u"startImportButton"_s);
            shot(u"memory_providers"_s);
            openFromPage(u"exportDataButton"_s);
            shot(u"export_form"_s);
            // The custom range chip is tapped first, because the date fields used next come with
            // the custom range.
            for (QWidget* chip : window->findChildren<QWidget*>(u"rangeChip_custom"_s)) click(chip);
            shot(u"export_custom"_s);
            for (QWidget* from : window->findChildren<QWidget*>(u"fromDate"_s)) click(from);
            shot(u"export_date_picker"_s);
            // The date picker is dismissed before exporting, so it does not cover the dialog's
            // export button.
            pressIn(u"datePicker"_s, u"cancelDateButton"_s);
            spin(30);
            clock.advance(400);
            pressIn(u"ExportDataModal"_s, u"exportButton"_s);
            // Only 300 is advanced after starting the export, so the picture catches the dialog
            // soon after the export begins.
            clock.advance(300);
            shot(u"export_compiling"_s);
            openFromPage(u"importDataButton"_s);
            shot(u"import"_s);
            window.reset();
            router.reset();
        }
    }
}

// The account page (sessions as table and cards) and the account dialogs.
TEST_F(SettingsShots, DISABLED_Account) {
    const QString dir = qEnvironmentVariable("VORNIX_SHOTS_DIR", u"/tmp/settings_shots"_s);
    QDir().mkpath(dir);
    uid = signInMember(u"adaeze@example.org"_s, u"Adaeze Okafor"_s);
    // Seeds the profile the account page reads, including an organisation value.
    putDocument(u"users/"_s + uid, {{u"name"_s, u"Adaeze Okafor"_s}, {u"organisation"_s, u"org_7f3a9c2e41b8"_s}});
    const QDateTime now = QDateTime::currentDateTime();
    // Each session's device label paired with how many minutes ago it was last used.
    const std::pair<const char*, int> sessions[] = {{"Vornix Desktop (Linux)", 2}, {"Vornix on Android Phone", 90}};
    int n = 0;
    for (const auto& [device, minutes] : sessions) {
        // Timestamps are stored as docstore Timestamps built from epoch milliseconds: now minus 2
        // minutes for the first session and now minus 90 for the second.
        const QVariant t = QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(now.addSecs(-60 * minutes).toMSecsSinceEpoch()));
        // Writes the sessions at users/<uid>/sessions/s1 and s2, with ++n numbering them from 1.
        putDocument(u"users/%1/sessions/s%2"_s.arg(uid).arg(++n),
                    {{u"isActive"_s, true}, {u"device"_s, QString::fromLatin1(device)}, {u"location"_s, u"Lagos, Africa"_s},
                     {u"createdAt"_s, t}, {u"lastUsedAt"_s, t}});
    }
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(1024, 900), QSize(600, 900)}) {
            const QString tag = (dark ? u"_dark_"_s : u"_light_"_s) + QString::number(size.width());
            auto shot = [&](const QString& name) {
                spin(30);
                clock.advance(400);
                spin(30);
                window->grab().save(dir + u"/account_"_s + name + tag + u".png"_s);
            };
            auto open = [&](const QString& path, kit::RouteNode::PageBuilder make) {
                openSettings(path, size, {{path, make}});
                window->setDark(dark);
                spin(100);
                clock.advance(400);
            };
            open(u"/app/settings/account"_s, [](const kit::RouteState&) { return new AccountSettings; });
            // Waits until the sessions table has both seeded sessions before the first picture.
            // The assertion ends the test if they never appear.
            ASSERT_TRUE(spinUntil([&] { return window->findChild<SessionsTable*>()->items().size() == 2; }));
            shot(u"page"_s);
            click(window->findChild<QWidget*>(u"deleteAccountButton"_s));
            shot(u"delete_step1"_s);
            // The deletion dialog is advanced to its second step first; only then can a reason be
            // chosen.
            for (QWidget* d : window->findChildren<QWidget*>(u"DeleteAccountModal"_s))
                if (auto* b = d->findChild<QPushButton*>(u"proceedButton"_s)) click(b);
            for (QWidget* d : window->findChildren<QWidget*>(u"DeleteAccountModal"_s))
                if (auto* b = d->findChild<QPushButton*>(u"reason_4"_s)) click(b);
            shot(u"delete_step2"_s);
            // The change-password dialog is opened from the privacy page, which is opened here
            // with its real builder.
            open(u"/app/settings/privacy"_s, [](const kit::RouteState&) { return new PrivacySettings; });
            click(window->findChild<QWidget*>(u"changePasswordButton"_s));
            spin(30);
            clock.advance(400);
            for (QWidget* d : window->findChildren<QWidget*>(u"ChangePasswordModal"_s))
                if (auto* f = d->findChild<QWidget*>(u"newPasswordField"_s)) QTest::keyClicks(f->findChild<QLineEdit*>(), u"abcdef1!"_s);
            clock.advance(300);
            shot(u"password_half"_s);
            window.reset();
            router.reset();
        }
    }
}

// Every settings tab, and the export and import dialogs, in the languages of $VORNIX_SHOT_LANGUAGES (default
// ar am fr de zh yo kmb), 1024 and 500 wide: the page as it opens and scrolled to its end.
TEST_F(SettingsShots, DISABLED_Languages) {
    // For each locale code and width, pictures every settings tab as it opens and scrolled to its
    // end. The privacy tab also gets its export and import dialogs.
    const QString dir = qEnvironmentVariable("VORNIX_SHOTS_DIR", u"/tmp/settings_shots"_s);
    QDir().mkpath(dir);
    uid = signInMember(u"adaeze@example.org"_s, u"Adaeze Okafor"_s);
    putDocument(u"users/"_s + uid, {{u"name"_s, u"Adaeze Okafor"_s}, {u"nickname"_s, u"Ada"_s}, {u"language"_s, u"en"_s}});
    const std::pair<const char*, std::function<QWidget*()>> pages[] = {
        {"general", [] { return new GeneralSettings; }},      {"account", [] { return new AccountSettings; }},
        {"ai-preference", [] { return new AIPrefsSettings; }}, {"language", [] { return new LanguageSettings; }},
        {"privacy", [] { return new PrivacySettings; }},      {"support", [] { return new SupportSettings; }},
        {"feedback", [] { return new FeedbackSettings; }}};
    // The list of codes is split on spaces, dropping empty parts, so repeated spaces in the
    // variable do no harm.
    const QStringList codes = qEnvironmentVariable("VORNIX_SHOT_LANGUAGES", u"ar am fr de zh yo kmb"_s).split(u' ', Qt::SkipEmptyParts);
    for (const QString& code : codes) {
        const AppLocale locale = resolveLocale(parseLocaleFromCode(code));
        // The layout direction follows the locale, so right-to-left locales such as ar are
        // pictured mirrored.
        QGuiApplication::setLayoutDirection(layoutDirectionFor(locale));
        // The locale's strings are installed before any page is built, so every page opens already
        // translated.
        LocalizationScope::instance().install(AppLocalizations::delegate.load(locale));
        for (int width : {1024, 500}) {
            for (const auto& [name, make] : pages) {
                const QString path = u"/app/settings/"_s + QString::fromLatin1(name);
                openSettings(path, QSize(width, 900), {{path, [make](const kit::RouteState&) { return make(); }}});
                QFont font = window->font();
                // Each code gets the font families the theme picks for it, so its script is drawn
                // with a suitable font.
                font.setFamilies(AppTheme::fontFamiliesFor(code));
                window->setFont(font);
                spin(100);
                // A longer clock advance than the other shot tests gives translated pages time to
                // settle before the grab.
                clock.advance(800);
                spin(50);
                const QString tag = code + u"_"_s + QString::fromLatin1(name) + u"_"_s + QString::number(width);
                window->grab().save(dir + u"/lang_"_s + tag + u".png"_s);
                for (QScrollArea* area : window->findChildren<QScrollArea*>())
                    if (area->verticalScrollBar()->maximum() > 0) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                spin(30);
                window->grab().save(dir + u"/lang_"_s + tag + u"_end.png"_s);
                // Only the privacy tab has these buttons. Each dialog gets its own fresh window,
                // so the first dialog is not open behind the second.
                for (const char* button : {"exportDataButton", "importDataButton"}) {
                    if (QString::fromLatin1(name) != u"privacy"_s) continue;
                    openSettings(path, QSize(width, 900), {{path, [make](const kit::RouteState&) { return make(); }}});
                    spin(100);
                    clock.advance(400);
                    click(window->findChild<QWidget*>(QString::fromLatin1(button)));
                    spin(30);
                    clock.advance(400);
                    spin(30);
                    window->grab().save(dir + u"/lang_"_s + tag + u"_"_s + QString::fromLatin1(button) + u".png"_s);
                }
                window.reset();
                router.reset();
            }
        }
    }
    // The layout direction and the default locale are application-wide, so both are restored after
    // the loop and later tests start in left-to-right with default strings.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    LocalizationScope::instance().install(AppLocalizations::delegate.load(AppLocale{}));
}

}  // namespace
