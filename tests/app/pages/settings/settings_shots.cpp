// Pictures of the settings pages for looking at (light and dark, wide and narrow), written to
// $VORNIX_SHOTS_DIR or /tmp/settings_shots. Run with --gtest_also_run_disabled_tests --gtest_filter=*Shots*.
#include "app/pages/settings/ai_prefs_settings.h"
#include "app/pages/settings/general_settings.h"
#include "app/pages/settings/language_settings.h"
#include "app/pages/settings/data_transfer_modals.h"
#include "app/pages/settings/privacy_settings.h"
#include "app/providers/providers.h"
#include "tests/app/pages/settings/settings_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

class SettingsShots : public settings_test::SettingsFixture {};

LanguageModel lang(const char* name, const char* country, const char* code) {
    LanguageModel l;
    l.name = QString::fromUtf8(name);
    l.countryCode = QString::fromUtf8(country);
    l.languageCode = QString::fromUtf8(code);
    return l;
}

TEST_F(SettingsShots, DISABLED_Pages) {
    const QString dir = qEnvironmentVariable("VORNIX_SHOTS_DIR", u"/tmp/settings_shots"_s);
    QDir().mkpath(dir);
    uid = signInMember(u"adaeze@example.org"_s, u"Adaeze Okafor"_s);
    const QList<LanguageModel> catalogue{lang("English", "GBR", "en"), lang("French", "FRA", "fr"),
                                         lang("Yoruba", "NG", "yo"),   lang("Hausa", "NG", "ha"),
                                         lang("Igbo", "NG", "ig"),     lang("Swahili", "KEN", "sw"),
                                         lang("Amharic", "ETH", "am"), lang("Portuguese", "POR", "pt"),
                                         lang("Zulu", "ZAF", "zu"),    lang("Twi", "GHA", "ak")};
    QVariantList available;
    for (int i : {0, 1, 2}) available << catalogue[i].toJSON().toMap();
    putDocument(u"users/"_s + uid, {{u"name"_s, u"Adaeze Okafor"_s}, {u"nickname"_s, u"Ada"_s},
                                    {u"workType"_s, u"other"_s}, {u"otherWork"_s, u"Beekeeper"_s},
                                    {u"pushNotification"_s, true}, {u"persona"_s, u"scholar"_s}, {u"tone"_s, 70},
                                    {u"culturalFocus"_s, QVariantList{u"family"_s, u"music_rhythm"_s}},
                                    {u"language"_s, u"en"_s}, {u"availableLanguages"_s, available}});
    globalLanguages().set(catalogue);
    const std::pair<const char*, std::function<QWidget*()>> pages[] = {
        {"general", [] { return new GeneralSettings; }},
        {"ai-preference", [] { return new AIPrefsSettings; }},
        {"language", [] { return new LanguageSettings; }}};
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(1024, 900), QSize(600, 900)}) {
            for (const auto& [name, make] : pages) {
                const QString path = u"/app/settings/"_s + QString::fromLatin1(name);
                openSettings(path, size, {{path, [make](const kit::RouteState&) { return make(); }}});
                window->setDark(dark);
                spin(100);
                clock.advance(400);
                spin(50);
                const QString tag = QString::fromLatin1(name) + (dark ? u"_dark_"_s : u"_light_"_s) +
                                    QString::number(size.width());
                window->grab().save(dir + u"/"_s + tag + u".png"_s);
                for (QScrollArea* area : window->findChildren<QScrollArea*>())
                    if (area->verticalScrollBar()->maximum() > 0) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                spin(30);
                window->grab().save(dir + u"/"_s + tag + u"_end.png"_s);
                if (QString::fromLatin1(name) == u"language"_s) {
                    window->findChild<LanguageSettings*>()->_showActiveLanguageSelectorSheet();
                    spin(50);
                    clock.advance(400);
                    spin(50);
                    window->grab().save(dir + u"/language_sheet"_s + (dark ? u"_dark_"_s : u"_light_"_s) +
                                        QString::number(size.width()) + u".png"_s);
                }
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
            auto shot = [&](const QString& name) {
                spin(30);
                clock.advance(400);
                spin(30);
                window->grab().save(dir + u"/privacy_"_s + name + tag + u".png"_s);
            };
            auto pressIn = [&](const QString& dialogName, const QString& button) {
                for (QWidget* d : window->findChildren<QWidget*>(dialogName))
                    if (auto* b = d->findChild<QAbstractButton*>(button)) click(b);
            };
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
            click(window->findChild<QWidget*>(u"howWeProtectRow"_s));
            shot(u"protection"_s);
            openFromPage(u"manageMemoryButton"_s);
            shot(u"memory"_s);
            pressIn(u"MemoryPreferencesModal"_s, u"startImportButton"_s);
            shot(u"memory_providers"_s);
            openFromPage(u"exportDataButton"_s);
            shot(u"export_form"_s);
            for (QWidget* chip : window->findChildren<QWidget*>(u"rangeChip_custom"_s)) click(chip);
            shot(u"export_custom"_s);
            pressIn(u"ExportDataModal"_s, u"exportButton"_s);
            clock.advance(300);
            shot(u"export_compiling"_s);
            openFromPage(u"importDataButton"_s);
            shot(u"import"_s);
            window.reset();
            router.reset();
        }
    }
}

}  // namespace
