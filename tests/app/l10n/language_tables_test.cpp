// The translated language tables: complete, translated as far as each language goes, in the language's own
// script, with every message value set exactly once.
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/supported_locales.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// How many keys each language may leave answering the English text (the shared English keys included).
const QHash<QString, int>& englishMaxima() {
    // Built once on first call and shared by the tests that follow. A language missing here fails
    // the ASSERT in the completeness test rather than reading as a limit of 0 through value(). The
    // "en" allowance of 494 equals the key count asserted in text_tables_test, so the English
    // table may match itself on every key.
    static const QHash<QString, int> m = {
        {u"aa"_s, 102}, {u"am"_s, 114}, {u"ar"_s, 121},  {u"de"_s, 130},  {u"efi"_s, 284}, {u"en"_s, 494},
        {u"es"_s, 128}, {u"fr"_s, 128}, {u"ha"_s, 129},  {u"hr"_s, 130},  {u"ht"_s, 108},  {u"hy"_s, 104},
        {u"ig"_s, 100}, {u"it"_s, 109}, {u"ja"_s, 96},   {u"jam"_s, 214}, {u"kmb"_s, 124}, {u"ln"_s, 103},
        {u"nl"_s, 108}, {u"om"_s, 108}, {u"pt"_s, 104},  {u"ru"_s, 99},   {u"sn"_s, 126},  {u"so"_s, 122},
        {u"sw"_s, 118}, {u"ti"_s, 117}, {u"tw"_s, 122},  {u"wo"_s, 139},  {u"yo"_s, 118},  {u"zh"_s, 118},
        {u"zu"_s, 127}};
    return m;
}

// Projects, memory and instructions, group and private chats, group links and renaming, pinning, files in a
// chat and data import: these stay English in every language.
const char* const kSharedEnglishKeys[] = {
    "all", "create_a_new_project", "create_new_project", "create_project", "created_by_you", "default_memory",
    "default_memory_desc", "delete_project", "delete_project_confirm", "edit_memory", "edit_project",
    "instruction_details", "instructions_saved", "memory", "memory_updated", "new_project",
    "project_created_success", "project_deleted_success", "project_goals", "project_goals_placeholder",
    "project_memory_subtitle", "project_name", "project_name_placeholder", "project_only_memory",
    "project_only_memory_desc", "project_updated_success", "projects_modal_subtitle", "save_instructions",
    "save_memory", "search_by_name", "set_instructions", "shared_with_you", "using_default_memory",
    "using_project_only_memory", "projects", "admin", "chat_deleted", "chat_name", "chat_renamed",
    "convert_to_group_chat", "convert_to_group_chat_desc", "copy_group_chat_link", "copy_link",
    "create_new_group_chat_link", "delete_group_chat", "delete_group_chat_desc", "delete_link",
    "edit_name_group_chat_desc", "failed_to_create_group", "failed_to_delete", "failed_to_rename",
    "failed_to_start_private", "group_chat_link", "group_chat_link_copied", "group_chat_link_desc",
    "group_members_desc", "group_name", "group_renamed", "inviteToChatTitle", "leave_group_chat",
    "leave_group_desc", "left_group", "member", "new_group_chat_desc", "private_chat", "private_chat_modal_desc",
    "rename_chat", "rename_chat_desc", "reset_link", "save_name", "share_group_chat_link",
    "share_group_chat_link_desc", "start_group_chat", "start_private_chat", "you", "pin", "pin_group",
    "threadPinned", "threadUnpinned", "unpin", "unpin_group", "download_file", "files_in_chat_desc", "generated",
    "no_files_in_chat", "no_files_uploaded_to_this_chat_yet", "uploaded", "files_in_chat", "import_data_title",
    "import_data_subtitle", "export_data_saved", "inviteToChat", "members", "new_group_chat", "new_private_chat"};

// Both ends are inclusive: inRange(0x139F, 0x1200, 0x139F) is true, and inRange(0x13A0, 0x1200,
// 0x139F) is false.
bool inRange(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

using ScriptTest = bool (*)(char32_t);
// Each script test accepts a single code point if it falls inside one of the listed ranges.
// Digits, spaces and punctuation fall outside all of them, so they never count toward a script.
bool isGeez(char32_t c) { return inRange(c, 0x1200, 0x139F) || inRange(c, 0x2D80, 0x2DDF) || inRange(c, 0xAB00, 0xAB2F); }
bool isArabic(char32_t c) { return inRange(c, 0x0600, 0x06FF) || inRange(c, 0x0750, 0x077F) || inRange(c, 0xFB50, 0xFEFF); }
bool isArmenian(char32_t c) { return inRange(c, 0x0531, 0x058F); }
bool isHan(char32_t c) { return inRange(c, 0x4E00, 0x9FFF) || inRange(c, 0x3400, 0x4DBF); }
bool isHanOrKana(char32_t c) { return isHan(c) || inRange(c, 0x3040, 0x30FF); }
bool isCyrillic(char32_t c) { return inRange(c, 0x0400, 0x04FF); }
// Covers ASCII letters plus two further ranges, so Latin-written texts with accented letters pass.
// English text passes too, which is why, for Latin languages, only the English allowance keeps a
// table from being left in English.
bool isLatinLetter(char32_t c) { return inRange(c, 'A', 'Z') || inRange(c, 'a', 'z') || inRange(c, 0x00C0, 0x024F) || inRange(c, 0x1E00, 0x1EFF); }

// The letters a translated text of the language is written in.
ScriptTest scriptOf(const QString& language) {
    // Every code not named here, "en" included, falls through to isLatinLetter. For those
    // languages the script check only proves that a translated text contains some letter.
    if (language == u"am" || language == u"ti") return isGeez;
    if (language == u"ar") return isArabic;
    if (language == u"hy") return isArmenian;
    if (language == u"zh") return isHan;
    if (language == u"ja") return isHanOrKana;
    if (language == u"ru") return isCyrillic;
    return isLatinLetter;
}

// A single matching code point is enough, and an empty text returns false. toUcs4 joins surrogate
// pairs, so code points above 0xFFFF reach the test whole instead of as two halves.
bool holdsScript(const QString& text, ScriptTest test) {
    for (char32_t c : text.toUcs4()) {
        if (test(c)) return true;
    }
    return false;
}

// Each message called with values that cannot occur in any text, so each can be counted in the answer.
struct MessageCall {
    // The key names the message in failure output only; the call itself goes through the lambda.
    const char* key;
    std::function<QString(const AppLocalizations&)> call;
    // The values the call passes in, in text form (numbers as their decimal digits). Each must
    // appear in the output exactly once.
    QStringList values;
};
const std::vector<MessageCall>& messageCalls() {
    // Built once. SetsEveryMessageValueExactlyOnce asserts that this list is as long as
    // AppLocalizations::kMessageCount, so a new message without a row here fails that test.
    static const std::vector<MessageCall> calls = {
        {"failed_to_regenerate", [](const AppLocalizations& t) { return t.failed_to_regenerate(u"\u2460E1"_s); }, {u"\u2460E1"_s}},
        {"failed_to_send_message", [](const AppLocalizations& t) { return t.failed_to_send_message(u"\u2460E2"_s); }, {u"\u2460E2"_s}},
        {"slide_x_of_y", [](const AppLocalizations& t) { return t.slide_x_of_y(70001, 80002); }, {u"70001"_s, u"80002"_s}},
        {"subject_prefix", [](const AppLocalizations& t) { return t.subject_prefix(u"\u2460S"_s); }, {u"\u2460S"_s}},
        {"to_prefix", [](const AppLocalizations& t) { return t.to_prefix(u"\u2460R"_s); }, {u"\u2460R"_s}},
        {"error_saving_preferences", [](const AppLocalizations& t) { return t.error_saving_preferences(u"\u2460E3"_s); }, {u"\u2460E3"_s}},
        {"import_success_desc", [](const AppLocalizations& t) { return t.import_success_desc(u"\u2460P1"_s); }, {u"\u2460P1"_s}},
        {"importing_provider", [](const AppLocalizations& t) { return t.importing_provider(u"\u2460P2"_s); }, {u"\u2460P2"_s}},
        {"export_data_saved", [](const AppLocalizations& t) { return t.export_data_saved(u"\u2460L1"_s); }, {u"\u2460L1"_s}},
        {"end_session_confirm", [](const AppLocalizations& t) { return t.end_session_confirm(u"\u2460D"_s, u"\u2460L2"_s); },
         {u"\u2460D"_s, u"\u2460L2"_s}},
        {"error_ending_session", [](const AppLocalizations& t) { return t.error_ending_session(u"\u2460E4"_s); }, {u"\u2460E4"_s}},
        {"error_deleting_account", [](const AppLocalizations& t) { return t.error_deleting_account(u"\u2460E5"_s); }, {u"\u2460E5"_s}},
        {"sorry_to_see_you_go", [](const AppLocalizations& t) { return t.sorry_to_see_you_go(u"\u2460N"_s); }, {u"\u2460N"_s}},
        {"step_count", [](const AppLocalizations& t) { return t.step_count(90009); }, {u"90009"_s}},
    };
    return calls;
}

// Keeps only locales with no country code, one table per bare language. Regional English locales
// such as en_US are left out.
std::vector<AppLocale> languageLocales() {
    std::vector<AppLocale> out;
    for (const AppLocale& l : supportedLocales()) {
        if (!l.countryCode) out.push_back(l);  // the regional English tables are checked in text_tables_test
    }
    return out;
}

}  // namespace

// Lets gtest print an AppLocale parameter as its locale string in failure messages.
inline void PrintTo(const AppLocale& l, std::ostream* os) { *os << l.toString().toStdString(); }

// Parameterized over the bare-language locales from languageLocales(), instantiated below as
// "Languages".
class LanguageTable : public ::testing::TestWithParam<AppLocale> {};

TEST_P(LanguageTable, IsCompleteAndTranslatedAsFarAsTheLanguageGoes) {
    const QString language = GetParam().languageCode;
    const auto table = lookupAppLocalizations(GetParam());
    const AppLocalizationsEn en;
    // Without an entry, value() would return 0 and the limit check would fail for an unrelated
    // reason, so this stops the test first.
    ASSERT_TRUE(englishMaxima().contains(language)) << language.toStdString();

    // english counts every key, messages and shared English keys included, whose text equals the
    // English table's. translated collects only non-message texts that differ, and serves as the
    // sample for the script check.
    int english = 0;
    QStringList translated;
    for (const QString& key : AppLocalizations::keys()) {
        const QString text = table->textByKey(key);
        // trimmed() makes a text of spaces only fail the same way as an empty one.
        EXPECT_FALSE(text.trimmed().isEmpty()) << key.toStdString();
        if (text == en.textByKey(key)) ++english;
        else if (!AppLocalizations::isMessage(key)) translated << text;
    }
    // For example, French may answer the English text for at most 128 of its keys.
    EXPECT_LE(english, englishMaxima().value(language)) << "keys answering the English text";

    // These must match English exactly, so each of them also adds one to english above. That is
    // why the maxima include the shared keys.
    for (const char* key : kSharedEnglishKeys) {
        EXPECT_EQ(table->textByKey(QString::fromLatin1(key)).toStdString(), en.textByKey(QString::fromLatin1(key)).toStdString())
            << key;
    }

    // A file filled with English, or with another language's script, fails here.
    if (language != u"en") {
        // Skipped for English, whose translated list is always empty because every text equals
        // itself.
        const ScriptTest script = scriptOf(language);
        const auto inScript = std::count_if(translated.begin(), translated.end(),
                                            [&](const QString& t) { return holdsScript(t, script); });
        // At least half of the translated texts must hold a letter of the script. Doubling avoids
        // rounding: with 301 texts, 151 pass (302 ≥ 301) and 150 fail (300 < 301).
        EXPECT_GE(inScript * 2, translated.size()) << inScript << " of " << translated.size() << " in the script";
        // Without this, an empty sample would pass the half rule, since 0 * 2 >= 0.
        EXPECT_GT(translated.size(), 0);
    }
}

// Runs every message with its marker values and counts each value in the result. A count of 0
// means a placeholder was dropped, and 2 means one was substituted twice.
TEST_P(LanguageTable, SetsEveryMessageValueExactlyOnce) {
    const auto table = lookupAppLocalizations(GetParam());
    ASSERT_EQ(messageCalls().size(), size_t(AppLocalizations::kMessageCount));
    for (const MessageCall& m : messageCalls()) {
        const QString out = m.call(*table);
        for (const QString& v : m.values) EXPECT_EQ(out.count(v), 1) << m.key << ": " << out.toStdString();
    }
    // Every language must keep the step number right before "/4" at the end, so step 3 ends in
    // "3/4".
    EXPECT_TRUE(table->step_count(3).endsWith(u"3/4"_s)) << table->step_count(3).toStdString();
}

// The export saves a file where the user chooses and the support agent runs on this computer: no table may
// promise a mailed link that expires after 24 hours.
TEST_P(LanguageTable, ExportTextsPromiseNoExpiringLink) {
    // Checked in every language. A "24" anywhere in either export text fails, whatever words
    // surround it.
    const auto table = lookupAppLocalizations(GetParam());
    for (const QString& text : {table->export_data_subtitle(), table->export_success_message()})
        EXPECT_FALSE(text.contains(u"24"_s)) << text.toStdString();
}

// The name generator turns each locale into its string, so each case reads as
// Languages/LanguageTable.<test>/fr, for example.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageTable, ::testing::ValuesIn(languageLocales()),
                         [](const auto& info) { return info.param.toString().toStdString(); });

// Kimbundu is made from the Portuguese table: besides the keys left in English, it may answer the Portuguese
// text for at most 147 keys; every other key has a Kimbundu text. The keys listed here still await theirs and
// answer Portuguese meanwhile. The list only shrinks: a key given its Kimbundu text must leave it, and no key
// outside it may fall back to Portuguese beyond the allowance.
const char* const kKimbunduAwaitingText[] = {
    "active_languages", "ai_agent_online", "ai_preference", "auto_translate", "available_languages", "cancel",
    "change", "change_password_title", "chat_link_copied", "continue_txt", "continuous_learning",
    "conversations_from", "copied_txt", "copy_body_txt", "copy_link_to_chat", "copy_txt", "create_new_image",
    "created_column", "cultural_focus", "cultural_focus_section", "cultural_interests", "custom", "data_science",
    "decline", "decline_support", "deep_researching", "device_column", "document_generated", "download_as_pdf",
    "draft_in_gmail", "edit_image", "eight_twelve", "email_body_copied", "email_notifications", "end_session_button",
    "end_session_title", "engineering", "enter_your_nickname", "export_data_button", "export_data_title",
    "export_to_docs", "feedback", "feedback_sent", "finish_setup", "focus_arts_architecture", "focus_counter_culture",
    "focus_family", "focus_high_culture", "focus_history_kingdoms", "focus_institutions", "focus_national_regional",
    "focus_organization", "focus_pop_culture", "focus_subculture", "for_more_details", "from_label", "general",
    "generated_email", "generating_email", "generating_image", "generating_pdf", "generating_video",
    "human_resources", "image_styles", "import_success_title", "last_used_column", "length_balanced",
    "length_concise", "length_detailed", "manage_btn", "manage_group_link", "memory_preferences_label",
    "memory_preferences_title", "my_dashboard", "new_chat", "new_password_set_title", "no_recent_chats",
    "no_results_found", "notifications", "numerical_value", "open_in_docs", "operations", "organization_id",
    "persona_balanced", "persona_creative", "persona_direct", "persona_professional", "predictive_typing",
    "presentation_deck", "privacy_settings_title", "product_management", "profile", "random_tip_for_you",
    "read_only_view", "reason_copyright_title", "reason_court_order_title", "recent", "recents", "report_issue",
    "response_length", "response_persona", "response_tone", "results", "select_ai_provider", "send_feedback",
    "send_reset_link", "sent_attachment", "sessions_title", "set_new_password_button", "settings",
    "share_via_socials", "sheets_organized", "sign_up", "skip_for_now", "start_import", "step_count",
    "subject_prefix", "submit_feedback", "summarize_document", "system", "tag_hard_to_understand", "tag_inaccurate",
    "tag_incomplete", "tag_offensive", "tag_repetitive", "tag_too_slow", "telegram_community", "theme", "to_label",
    "tone_casual", "translate_language", "translating", "video_generated", "video_ready", "vornix_behaviour",
    "vornix_feedback",
};

// Kimbundu keys listed above must still answer Portuguese. Every other key that answers Portuguese
// counts against the allowance; listed keys do not.
TEST(LanguageTables, KimbunduHoldsNoMorePortugueseTextsThanAllowed) {
    constexpr int kPortugueseAllowed = 147;
    const auto kmb = lookupAppLocalizations(parseLocaleFromCode(u"kmb"_s));
    const auto pt = lookupAppLocalizations(parseLocaleFromCode(u"pt"_s));
    const AppLocalizationsEn en;
    QSet<QString> awaiting;
    // Held in a set so that each key's membership is a hash lookup inside the loop over all keys.
    for (const char* key : kKimbunduAwaitingText) awaiting.insert(QString::fromLatin1(key));
    int portuguese = 0;
    for (const QString& key : AppLocalizations::keys()) {
        const QString text = kmb->textByKey(key);
        // A text counts as Portuguese only if it matches pt and differs from English. A key such
        // as "projects", left English in both tables, equals pt but also equals en, so it counts
        // as neither.
        const bool fromParent = text == pt->textByKey(key) && text != en.textByKey(key);
        // Once a listed key gets its own Kimbundu text, this fails until the key is removed from
        // the list.
        if (awaiting.contains(key)) EXPECT_TRUE(fromParent) << key.toStdString() << " has its own text now: take it off the list";
        else if (fromParent) ++portuguese;
    }
    EXPECT_LE(portuguese, kPortugueseAllowed) << "Kimbundu texts answering the Portuguese text";
}

// Each claim word is searched for without regard to case in all three English texts. The two
// positive checks after the loop are case-sensitive.
TEST(LanguageTables, EnglishExportAndSupportTextsSayWhatThisBuildDoes) {
    const AppLocalizationsEn en;
    for (const QString& text : {en.export_data_subtitle(), en.export_success_message(), en.bot_disclaimer_body()}) {
        for (const QString& claim : {u"email"_s, u"link"_s, u"third-party"_s, u"monitored"_s})
            EXPECT_FALSE(text.contains(claim, Qt::CaseInsensitive)) << text.toStdString();
    }
    EXPECT_TRUE(en.export_data_subtitle().contains(u"this computer"_s));
    EXPECT_TRUE(en.bot_disclaimer_body().contains(u"runs on this computer"_s));
}

TEST(LanguageTables, LanguageSpecificPlacesOfValuesAndUntranslatedKeys) {
    const auto wo = lookupAppLocalizations(parseLocaleFromCode(u"wo"_s));
    // The Wolof message consists of the value alone, so the output is the value exactly, and an
    // empty value gives an empty string.
    EXPECT_EQ(wo->importing_provider(u"Provider X"_s).toStdString(), "Provider X");
    EXPECT_EQ(wo->importing_provider(u""_s).toStdString(), "");

    const auto fr = lookupAppLocalizations(parseLocaleFromCode(u"fr"_s));
    // create_project is one of the shared English keys, so French answers English for it, while
    // cancel is translated.
    EXPECT_EQ(fr->create_project().toStdString(), AppLocalizationsEn().create_project().toStdString());
    EXPECT_NE(fr->cancel().toStdString(), AppLocalizationsEn().cancel().toStdString());

    // German names the provider before the action; Chinese names the location before the device.
    const QString de = lookupAppLocalizations(parseLocaleFromCode(u"de"_s))->importing_provider(u"\u2460P"_s);
    // Fails if the marker is missing altogether, since startsWith then returns false.
    EXPECT_TRUE(de.startsWith(u"\u2460P"_s)) << de.toStdString();
    const QString zh = lookupAppLocalizations(parseLocaleFromCode(u"zh"_s))->end_session_confirm(u"\u2460D"_s, u"\u2460L"_s);
    EXPECT_LT(zh.indexOf(u"\u2460L"_s), zh.indexOf(u"\u2460D"_s)) << zh.toStdString();
}
