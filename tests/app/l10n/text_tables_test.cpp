/*
 * Checks the localization tables as data and the lookup and resolution rules around them. A
 * parameterized suite runs over every supported locale, including the regional English ones, and
 * checks each table against its JSON data file and against shared invariants. Tests of the English
 * table pin exact message output. Lookup and Resolve tables list locale codes with the table or
 * locale each should reach, and unsupported codes must throw. The supported-locale list is fixed
 * at 34 entries, and tests depend on the positions of some of them.
 */
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/supported_locales.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// Shorthand for parseLocaleFromCode, used by the lookup and resolve tables below.
AppLocale loc(const QString& code) { return parseLocaleFromCode(code); }
}  // namespace

// Lets gtest print an AppLocale parameter as its locale string.
inline void PrintTo(const AppLocale& l, std::ostream* os) { *os << l.toString().toStdString(); }

class EveryTable : public ::testing::TestWithParam<AppLocale> {};

// The ASSERT fixes the key count at 494, so adding or removing a key fails here before any text is
// read.
TEST_P(EveryTable, AnswersANonEmptyTextForEveryKeyAndKeepsTwinsEqual) {
    const auto table = lookupAppLocalizations(GetParam());
    ASSERT_EQ(AppLocalizations::keys().size(), 494);
    for (const QString& key : AppLocalizations::keys()) EXPECT_FALSE(table->textByKey(key).isEmpty()) << key.toStdString();
    // Pairs of keys that must answer the same text in every table. "other_occupation" appears
    // twice, so three keys share one text.
    const std::pair<const char*, const char*> twins[] = {
        {"persona_balanced", "length_balanced"},   {"account", "account_title"},
        {"cultural_focus", "cultural_focus_section"}, {"decline", "decline_support"},
        {"inviteToChat", "inviteToChatTitle"},     {"other_occupation", "reason_other_title"},
        {"other_occupation", "tag_other"},         {"import_data_button", "import_data_title"},
        {"done", "done_txt"},                      {"end_session_title", "end_session_button"},
        {"export_data_title", "export_data_button"}};
    for (const auto& [a, b] : twins) EXPECT_EQ(table->textByKey(QString::fromLatin1(a)), table->textByKey(QString::fromLatin1(b))) << a;
    // Every table keeps the step count's "/4" and ends on the step.
    EXPECT_TRUE(table->step_count(3).endsWith(u"3/4"_s));
}

// Each text as its data file has it: the table's own file, else (a regional English table) the English
// one's; a key a file leaves out answers English. Catches a table pointing at another key's or another
// table's text.
TEST_P(EveryTable, AnswersTheTextsOfItsDataFile) {
    // A file that is missing or cannot be opened gives an empty object, which the ASSERTs below
    // report by locale name.
    const auto read = [](const QString& locale) {
        QFile file(QStringLiteral(VORNIX_L10N_DATA "/app_%1.json").arg(locale));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    };
    // The locale string picks the file name: en_US reads app_en_US.json and fr reads app_fr.json.
    const QString locale = GetParam().toString();
    const QJsonObject english = read(u"en"_s);
    const QJsonObject own = read(locale);
    ASSERT_FALSE(english.isEmpty());
    ASSERT_FALSE(own.isEmpty()) << locale.toStdString();
    const auto table = lookupAppLocalizations(GetParam());
    for (const QString& key : AppLocalizations::keys()) {
        // A key absent from the table's own file falls back to the English file's text.
        const QString expected = own.contains(key) ? own.value(key).toString() : english.value(key).toString();
        // A key found in neither file gives an empty expected text, so it fails here instead of
        // being compared to an empty table text.
        ASSERT_FALSE(expected.isEmpty()) << key.toStdString();
        EXPECT_EQ(table->textByKey(key).toStdString(), expected.toStdString()) << locale.toStdString() << " " << key.toStdString();
    }
}

// Runs over the full supported list, regional English tables included, unlike
// language_tables_test.
INSTANTIATE_TEST_SUITE_P(Locales, EveryTable, ::testing::ValuesIn(std::vector<AppLocale>(supportedLocales().begin(), supportedLocales().end())),
                         [](const auto& info) { return info.param.toString().toStdString(); });

TEST(EnglishTable, MessagesSetTheirValuesInOnePass) {
    AppLocalizationsEn en;
    // Each value is substituted once into its place in the template.
    EXPECT_EQ(en.step_count(2), u"Step 2/4"_s);
    EXPECT_EQ(en.slide_x_of_y(1, 5), u"Slide 1 of 5"_s);
    EXPECT_EQ(en.end_session_confirm(u"Chrome (Mac Os X)"_s, u"Abuja, FCT, Nigeria"_s),
              u"Are you sure you want to end the session for \"Chrome (Mac Os X)\" at Abuja, FCT, Nigeria?"_s);
    EXPECT_EQ(en.error_saving_preferences(u"denied"_s), u"Error updating preferences: denied"_s);
    // An empty value leaves the template's surrounding text as it is, trailing space included.
    EXPECT_EQ(en.importing_provider(u""_s), u"Importing "_s);
    // A value that looks like a placeholder comes out literally.
    EXPECT_EQ(en.end_session_confirm(u"{location}"_s, u"{device}"_s),
              u"Are you sure you want to end the session for \"{location}\" at {device}?"_s);
    EXPECT_EQ(en.failed_to_send_message(u"{error}"_s), u"Failed to send message: {error}"_s);
}

TEST(EnglishTable, TellingTextsAndKeywordKeys) {
    AppLocalizationsEn en;
    EXPECT_EQ(en.accept_continue(), u"Agree"_s);
    EXPECT_EQ(en.for_more_details(), u" for more details."_s);
    EXPECT_TRUE(en.learn_how_info_protected().endsWith(u' '));
    // Keys that are C++ keywords get a trailing underscore in the method name.
    EXPECT_EQ(en.delete_(), u"Delete"_s);  // a key that is a C++ keyword
    EXPECT_EQ(en.or_(), u"Or"_s);
    EXPECT_EQ(en.login_back_to_the_tavro_communtiy(), u"Login back to the Tavro community"_s);
}

struct LookupCase {
    QString locale;
    // Compared to localeName() of the table that lookupAppLocalizations returns.
    QString table;  // the localeName of the table answered
    friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.locale.toStdString(); }
};
class Lookup : public ::testing::TestWithParam<LookupCase> {};
// Locales with their own table get it: en_US, en_GB, en_CA, kmb and jam. Others fall to their
// language's table, so en_AU reaches en and pt_BR reaches pt.
TEST_P(Lookup, ByCanonicalLanguageAndRegionalEnglish) {
    EXPECT_EQ(lookupAppLocalizations(loc(GetParam().locale))->localeName(), GetParam().table);
}
INSTANTIATE_TEST_SUITE_P(Cases, Lookup,
                         ::testing::Values(LookupCase{"en_US", "en_US"}, LookupCase{"en_GB", "en_GB"},
                                           LookupCase{"en_CA", "en_CA"}, LookupCase{"en_AU", "en"},
                                           LookupCase{"en", "en"}, LookupCase{"pt_BR", "pt"},
                                           LookupCase{"fr_CA", "fr"}, LookupCase{"kmb", "kmb"},
                                           LookupCase{"jam", "jam"}));

// en_US overrides log_out but shares delete_chat with en. The dynamic_cast shows the en_US table
// is an AppLocalizationsEn.
TEST(Lookup, RegionalTablesReplaceOnlyTheirTexts) {
    const auto us = lookupAppLocalizations(loc("en_US"));
    const auto en = lookupAppLocalizations(loc("en"));
    EXPECT_EQ(us->log_out(), u"Log out"_s);
    EXPECT_EQ(en->log_out(), u"Log Out"_s);
    EXPECT_EQ(us->delete_chat(), en->delete_chat());
    EXPECT_EQ(us->memory_preferences_subtitle(), u"Set how Vornix uses memory "_s);
    EXPECT_EQ(us->vornix_response_title(), u"Vornix\u2019s response"_s);
    EXPECT_NE(dynamic_cast<const AppLocalizationsEn*>(us.get()), nullptr);
}

// Each code must throw UnsupportedLocaleError whose message starts with the fixed prefix followed
// by the quoted code. ADD_FAILURE fires when no exception is thrown.
TEST(Lookup, AnUnsupportedLocaleIsAFault) {
    for (const char* code : {"xx", "iw", "hi"}) {
        try {
            lookupAppLocalizations(loc(QString::fromLatin1(code)));
            ADD_FAILURE() << code;
        } catch (const UnsupportedLocaleError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
                u"AppLocalizations.delegate failed to load unsupported locale \""_s + QString::fromLatin1(code) + u"\"."_s))
                << e.what();
        }
    }
}

// An empty locale stands for no input at all. supported is checked only when a locale is given.
struct ResolveCase {
    std::optional<QString> locale;
    QString resolved;
    bool supported;
    friend void PrintTo(const ResolveCase& c, std::ostream* os) { *os << (c.locale ? c.locale->toStdString() : "none"); }
};
class Resolve : public ::testing::TestWithParam<ResolveCase> {};
// Per the cases below: no input and unsupported codes resolve to en; regional codes resolve to
// their language, for example zh_TW to zh; and jp resolves to ja.
TEST_P(Resolve, PicksTheFirstSupportedLocaleOfTheLanguage) {
    const auto& c = GetParam();
    std::optional<AppLocale> in;
    if (c.locale) in = loc(*c.locale);
    EXPECT_EQ(resolveLocale(in).toString(), c.resolved);
    if (in) {
        EXPECT_EQ(AppLocalizations::delegate.isSupported(*in), c.supported);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, Resolve,
                         ::testing::Values(ResolveCase{std::nullopt, "en", true}, ResolveCase{"en_US", "en", true},
                                           ResolveCase{"en_AU", "en", true}, ResolveCase{"pt_BR", "pt", true},
                                           ResolveCase{"iw", "en", false}, ResolveCase{"he", "en", false},
                                           ResolveCase{"xx", "en", false}, ResolveCase{"hi", "en", false},
                                           ResolveCase{"pcm", "en", false}, ResolveCase{"kmb", "kmb", true},
                                           ResolveCase{"fr_CA", "fr", true}, ResolveCase{"jp", "ja", true},
                                           ResolveCase{"zh_TW", "zh", true}));

// Pins the count and the positions of a few entries: en at index 5, en_CA at 6, en_US at 8, and zu
// last.
TEST(SupportedLocales, ThirtyFourInTheirOrder) {
    const auto& all = supportedLocales();
    ASSERT_EQ(all.size(), 34);
    EXPECT_EQ(all[5].toString(), u"en"_s);
    EXPECT_EQ(all[6].toString(), u"en_CA"_s);
    EXPECT_EQ(all[8].toString(), u"en_US"_s);
    EXPECT_EQ(all.last().toString(), u"zu"_s);
}
