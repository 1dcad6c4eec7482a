/*
 * Tests the record types that read and write store documents. Each fromMap, fromJson or fromJSON
 * reader either fills optional fields, leaving them empty when absent, or throws
 * DocumentFormatError on a value of the wrong type. Each writer produces an OrderedFields in a
 * fixed key order, with unset fields written as null. Round-trip tests feed a writer's output back
 * to the reader and expect types such as timestamps and 64-bit integers to survive. The final
 * sections cover derived values: thread date labels, project date text, cultural focus text keys
 * and the merging of stored focus entries with the built-in list.
 */
#include "models/chat.h"
#include "models/cultural_focus.h"
#include "models/document_fields.h"
#include "models/image_style.h"
#include "models/language_model.h"
#include "models/project.h"
#include "models/thread.h"
#include "models/vornix_user.h"
#include "services/global_service.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

// Prints QString values in quotes in gtest failure messages and parameter names.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Builds the store's timestamp value through docfields, so tests compare against exactly what a
// reader keeps.
QVariant ts(const QDateTime& dt) { return docfields::timestampFromDateTime(dt); }
// Milliseconds are read as UTC, so ts(1000) is one second after the epoch in any time zone.
QVariant ts(qint64 msecs) { return ts(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC)); }

// ---- Every reader refuses a value of the wrong type -------------------------------------------

struct WrongType {
    const char* name;
    // Wraps a reader and discards its result; only whether it throws matters.
    std::function<void(const QVariantMap&)> read;
    QVariantMap document;
};
void PrintTo(const WrongType& c, std::ostream* os) { *os << c.name; }

class UnreadableDocument : public ::testing::TestWithParam<WrongType> {};

// Every case must throw DocumentFormatError specifically; any other exception, or none, fails.
TEST_P(UnreadableDocument, Throws) { EXPECT_THROW(GetParam().read(GetParam().document), DocumentFormatError); }

const auto readUser = [](const QVariantMap& m) { VornixUser::fromMap(m); };
const auto readChat = [](const QVariantMap& m) { Chat::fromJson(m); };
// Thread, project and language readers take the document id separately from the map, so these fix
// an id.
const auto readThread = [](const QVariantMap& m) { Thread::fromJSON(u"t1"_s, m); };
const auto readProject = [](const QVariantMap& m) { Project::fromJSON(u"p1"_s, m); };
const auto readLanguage = [](const QVariantMap& m) { LanguageModel::fromJSON(u"l1"_s, m); };
const auto readStyle = [](const QVariantMap& m) { ImageStyle::fromJSON(m); };

// Reading is strict about types: a double 50.0 is refused for tone, the text "true" for a flag, a
// number for email, and a null key for an image style. A file entry without url also fails.
INSTANTIATE_TEST_SUITE_P(
    Records, UnreadableDocument,
    ::testing::Values(
        WrongType{"user_double_tone", readUser, {{u"tone"_s, 50.0}}},
        WrongType{"user_text_flag", readUser, {{u"pushNotification"_s, u"true"_s}}},
        WrongType{"user_int_as_text", readUser, {{u"email"_s, 3}}},
        WrongType{"user_text_timestamp", readUser, {{u"joinedAt"_s, u"2024-01-01"_s}}},
        WrongType{"user_language_not_map", readUser, {{u"availableLanguages"_s, QVariantList{u"en"_s}}}},
        WrongType{"user_bad_work_fallback", readUser, {{u"work"_s, true}}},
        WrongType{"chat_text_counter", readChat, {{u"timesRegenerated"_s, u"2"_s}}},
        WrongType{"chat_list_status", readChat, {{u"status"_s, QVariantList{u"completed"_s}}}},
        WrongType{"chat_text_likes", readChat, {{u"likedBy"_s, u"u1"_s}}},
        WrongType{"chat_file_without_url", readChat,
                  {{u"files"_s, QVariantList{QVariantMap{{u"name"_s, u"a.png"_s}, {u"type"_s, u"image/png"_s}}}}}},
        WrongType{"chat_file_number_name", readChat,
                  {{u"files"_s, QVariantList{QVariantMap{
                                    {u"url"_s, u"https://x/a"_s}, {u"name"_s, 1}, {u"type"_s, u"image/png"_s}}}}}},
        WrongType{"chat_source_not_map", readChat, {{u"sources"_s, QVariantList{u"https://x"_s}}}},
        WrongType{"thread_number_title", readThread, {{u"title"_s, 1}}},
        WrongType{"thread_checked_text_pinned", readThread, {{u"isPinned"_s, u"yes"_s}}},
        WrongType{"thread_checked_double_chats", readThread, {{u"chats"_s, 2.0}}},
        WrongType{"thread_checked_members", readThread, {{u"members"_s, QVariantList{1}}}},
        WrongType{"thread_checked_updated", readThread, {{u"updatedAt"_s, 17}}},
        WrongType{"project_flag_shared", readProject, {{u"isShared"_s, 1}}},
        WrongType{"project_checked_keywords", readProject, {{u"keywords"_s, u"go"_s}}},
        WrongType{"project_context_not_maps", readProject, {{u"contextFiles"_s, QVariantList{u"a"_s}}}},
        WrongType{"language_text_flag", readLanguage, {{u"isAfrican"_s, u"false"_s}}},
        WrongType{"style_without_image", readStyle, {{u"name"_s, u"Ink"_s}, {u"key"_s, u"ink"_s}}},
        WrongType{"style_null_key", readStyle, {{u"name"_s, u"Ink"_s}, {u"key"_s, QVariant()}, {u"image"_s, u"x"_s}}}));

// ---- Profile -----------------------------------------------------------------------------------

TEST(VornixUserRecord, OccupationFallsBackToWork) {
    // workType wins over work when set; a null workType falls back to work; with both absent the
    // field stays empty.
    EXPECT_EQ(VornixUser::fromMap({{u"work"_s, u"student"_s}}).workType, u"student"_s);
    EXPECT_EQ(VornixUser::fromMap({{u"work"_s, u"student"_s}, {u"workType"_s, u"engineer"_s}}).workType,
              u"engineer"_s);
    EXPECT_EQ(VornixUser::fromMap({{u"work"_s, u"student"_s}, {u"workType"_s, QVariant()}}).workType, u"student"_s);
    EXPECT_FALSE(VornixUser::fromMap({}).workType);
}

TEST(VornixUserRecord, SpokenLanguagesEmptyOrAbsent) {
    // An empty list gives a present but empty value, while an absent key leaves the field unset.
    const auto empty = VornixUser::fromMap({{u"availableLanguages"_s, QVariantList{}}});
    ASSERT_TRUE(empty.availableLanguages);
    EXPECT_TRUE(empty.availableLanguages->isEmpty());
    EXPECT_FALSE(VornixUser::fromMap({}).availableLanguages);

    const auto one = VornixUser::fromMap(
        {{u"availableLanguages"_s, QVariantList{QVariantMap{{u"languageCode"_s, u"yo"_s}, {u"isAfrican"_s, true}}}}});
    ASSERT_EQ(one.availableLanguages->size(), 1);
    EXPECT_FALSE(one.availableLanguages->at(0).id);  // profile entries have no catalogue id
    EXPECT_EQ(one.availableLanguages->at(0).languageCode, u"yo"_s);
    EXPECT_TRUE(one.availableLanguages->at(0).isAfrican);
}

TEST(VornixUserRecord, WriterPutsEveryKeyInOrder) {
    // Only email is set, so every other key must still be written, as null, in the order listed.
    const OrderedFields out = VornixUser::fromMap({{u"email"_s, u"ada@example.org"_s}}).toMap();
    const QStringList expected = {
        u"id"_s, u"email"_s, u"name"_s, u"nickname"_s, u"organisation"_s, u"joinedAt"_s, u"avatar"_s, u"workType"_s,
        u"otherWork"_s, u"pushNotification"_s, u"emailNotification"_s, u"persona"_s, u"length"_s,
        u"culturalFocus"_s, u"sentimentAwareness"_s, u"continuousLearning"_s, u"predictiveTyping"_s, u"tone"_s,
        u"autoTranslate"_s, u"language"_s, u"availableLanguages"_s, u"improveAI"_s, u"searchReferenceChats"_s,
        u"rememberChats"_s, u"audioListenCount"_s, u"allowConsent"_s};
    // OrderedFields keeps insertion order, so keys() compares order as well as membership.
    EXPECT_EQ(out.keys(), expected);
    for (const QString& key : expected) {
        SCOPED_TRACE(key.toStdString());
        if (key == u"email"_s) EXPECT_EQ(out.value(key), QVariant(u"ada@example.org"_s));
        else EXPECT_TRUE(docfields::isNull(out.value(key)));
    }
}

TEST(VornixUserRecord, RoundTripKeepsTypes) {
    const QVariant joined = ts(1700000000123);
    const QVariantMap doc = {
        {u"id"_s, u"u1"_s},
        {u"joinedAt"_s, joined},
        {u"tone"_s, qint64(70)},
        {u"culturalFocus"_s, QVariantList{u"family"_s, u"business"_s}},
        {u"availableLanguages"_s, QVariantList{QVariantMap{{u"languageCode"_s, u"ha"_s}, {u"name"_s, u"Hausa"_s}}}},
        {u"allowConsent"_s, true}};
    // toMap() on the user gives OrderedFields; the second toMap() turns that into the QVariantMap
    // the reader takes.
    const QVariantMap written = VornixUser::fromMap(doc).toMap().toMap();
    EXPECT_EQ(written.value(u"joinedAt"_s), joined);  // still the store's timestamp
    // An integer tone is written back as qint64, not converted to double.
    EXPECT_EQ(written.value(u"tone"_s).metaType().id(), QMetaType::LongLong);
    const auto again = VornixUser::fromMap(written);
    EXPECT_EQ(again.culturalFocus, (QStringList{u"family"_s, u"business"_s}));
    EXPECT_EQ(again.availableLanguages->at(0).name, u"Hausa"_s);
    EXPECT_EQ(again.allowConsent, true);
}

// ---- Message -----------------------------------------------------------------------------------

TEST(ChatRecord, ListsOfIdsTakeTheirTextForm) {
    // Ids are kept as text: the number 12 becomes "12". An absent disLikedBy stays unset.
    const Chat c = Chat::fromJson({{u"likedBy"_s, QVariantList{qint64(12), u"u2"_s}},
                                   {u"videoScenes"_s, QVariantList{u"https://v/1"_s}}});
    EXPECT_EQ(c.likedBy, (QStringList{u"12"_s, u"u2"_s}));
    EXPECT_FALSE(c.disLikedBy);
    EXPECT_EQ(c.videoScenes, QStringList{u"https://v/1"_s});
}

TEST(ChatRecord, NonMapTranslationsAreIgnored) {
    // A translations value that is not a map leaves the field unset rather than throwing, while a
    // map of audio URLs is read by language.
    const Chat c = Chat::fromJson({{u"translations"_s, QVariantList{u"bonjour"_s}},
                                   {u"audioUrls"_s, QVariantMap{{u"en"_s, u"https://a/en.wav"_s}}}});
    EXPECT_FALSE(c.translations);
    ASSERT_TRUE(c.audioUrls);
    EXPECT_EQ(c.audioUrls->value(u"en"_s), u"https://a/en.wav"_s);
}

// A message with files but no text keeps text unset. A source with only siteName leaves
// articleLink unset.
TEST(ChatRecord, AttachmentsWithoutText) {
    const Chat c = Chat::fromJson(
        {{u"id"_s, u"c1"_s},
         {u"files"_s, QVariantList{QVariantMap{
                          {u"url"_s, u"https://f/a.pdf"_s}, {u"name"_s, u"a.pdf"_s}, {u"type"_s, u"application/pdf"_s}}}},
         {u"sources"_s, QVariantList{QVariantMap{{u"siteName"_s, u"Archive"_s}}}}});
    EXPECT_FALSE(c.text);
    ASSERT_EQ(c.files->size(), 1);
    EXPECT_EQ(c.files->at(0), (ChatFile{u"https://f/a.pdf"_s, u"a.pdf"_s, u"application/pdf"_s}));
    EXPECT_EQ(c.sources->at(0).siteName, u"Archive"_s);
    EXPECT_FALSE(c.sources->at(0).articleLink);
}

TEST(ChatRecord, WriterRoundTrip) {
    QVariantMap doc = {
        {u"id"_s, u"c1"_s},
        {u"authorId"_s, u"u1"_s},
        {u"text"_s, u"Hello"_s},
        {u"createdAt"_s, ts(1000)},
        {u"likedBy"_s, QVariantList{u"u1"_s}},
        {u"timesRegenerated"_s, qint64(2)},
        {u"translations"_s, QVariantMap{{u"fr"_s, u"Bonjour"_s}}},
        {u"files"_s, QVariantList{QVariantMap{{u"url"_s, u"u"_s}, {u"name"_s, u"n"_s}, {u"type"_s, u"t"_s}}}},
        {u"sources"_s, QVariantList{QVariantMap{{u"articleLink"_s, u"https://s"_s}}}},
        {u"isImage"_s, true},
        {u"status"_s, u"completed"_s},
    };
    // The writer emits 43 keys, starting with id and ending with isUploaded, whatever the input
    // holds.
    const OrderedFields written = Chat::fromJson(doc).toJson();
    ASSERT_EQ(written.size(), 43);
    EXPECT_EQ(written.keys().first(), u"id"_s);
    EXPECT_EQ(written.keys().last(), u"isUploaded"_s);
    // Writing, reading back and writing again must give the same map, so no field changes type or
    // value after one round trip.
    const QVariantMap again = Chat::fromJson(written.toMap()).toJson().toMap();
    EXPECT_EQ(again, written.toMap());
    EXPECT_EQ(again.value(u"text"_s), QVariant(u"Hello"_s));
    EXPECT_EQ(again.value(u"createdAt"_s), doc.value(u"createdAt"_s));
}

// ---- Thread and project --------------------------------------------------------------------------

TEST(ThreadRecord, DefaultsAndCheckedKeys) {
    // Taken before the read, so a createdAt at or after it shows the reader fills an absent
    // createdAt with the current time.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // A null projectId and a number under files are accepted without throwing; title and
    // firstPrompt default to empty.
    const Thread t = Thread::fromJSON(u"t9"_s, {{u"isPinned"_s, true}, {u"members"_s, QVariantList{u"u1"_s}},
                                                {u"projectId"_s, QVariant()}, {u"files"_s, 3}});
    EXPECT_EQ(t.id, u"t9"_s);
    EXPECT_EQ(t.title, QString());
    EXPECT_EQ(t.firstPrompt, QString());
    ASSERT_TRUE(docfields::isTimestamp(t.createdAt));
    EXPECT_GE(docfields::timestampToDateTime(t.createdAt).toMSecsSinceEpoch(), before.toMSecsSinceEpoch());
}

struct LabelCase {
    const char* name;
    QDateTime now;
    qint64 hoursAgo;
    QString label;
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class ThreadLabel : public ::testing::TestWithParam<LabelCase> {};

// createdAt is placed hoursAgo before the given now, and the label is computed against that same
// now rather than the clock.
TEST_P(ThreadLabel, FromElapsedDays) {
    const auto& c = GetParam();
    Thread t;
    t.createdAt = ts(c.now.addSecs(-c.hoursAgo * 3600));
    EXPECT_EQ(t.createdAtLabel(c.now), c.label);
}

// Built with no time spec, so 08:00 is local time.
const QDateTime kMorning(QDate(2025, 6, 10), QTime(8, 0));
// 23 hours before 08:00 falls on the previous day, yet it reads Today, so labels follow whole
// elapsed days. 40 days back is May 1 in the same year and shows no year; 200 days back is Nov 22,
// 2024 and shows it.
INSTANTIATE_TEST_SUITE_P(
    Labels, ThreadLabel,
    ::testing::Values(LabelCase{"prev_day_23h_is_today", kMorning, 23, u"Today"_s},
                      LabelCase{"30h_is_yesterday", kMorning, 30, u"Yesterday"_s},
                      LabelCase{"this_year", kMorning, 24 * 40, u"May 1"_s},
                      LabelCase{"last_year", kMorning, 24 * 200, u"Nov 22, 2024"_s}));

TEST(ProjectRecord, GoalsAndDescriptionMirror) {
    // With only goals given, description copies them. When both are given, an empty description is
    // kept as is.
    const Project onlyGoals = Project::fromJSON(u"p1"_s, {{u"goals"_s, u"Learn Yoruba"_s}});
    EXPECT_EQ(onlyGoals.description, u"Learn Yoruba"_s);
    EXPECT_EQ(onlyGoals.goals, u"Learn Yoruba"_s);
    const Project both = Project::fromJSON(u"p1"_s, {{u"goals"_s, u"g"_s}, {u"description"_s, u""_s}});
    EXPECT_EQ(both.description, u""_s);
    EXPECT_EQ(both.goals, u"g"_s);
    const Project none = Project::fromJSON(u"p1"_s, {});
    // Absent fields leave memoryMode as "default" and instructions, contextFiles and isShared
    // unset.
    EXPECT_EQ(none.memoryMode, u"default"_s);
    EXPECT_FALSE(none.instructions);
    EXPECT_FALSE(none.contextFiles);
    EXPECT_FALSE(none.isShared);
}

TEST(ProjectRecord, FormattedDate) {
    Project p;
    p.createdAt = ts(QDateTime(QDate(2025, 3, 7), QTime(12, 0)));
    // Shows day then short month name, with no year or leading zero.
    EXPECT_EQ(p.formattedDate(), u"7 Mar"_s);
}

// ---- Catalogues ----------------------------------------------------------------------------------

TEST(LanguageRecord, WriterHasEveryKey) {
    // The id comes from the argument, not the map. Absent fields are still written: countryCode as
    // null, isGlobal as false.
    const LanguageModel m = LanguageModel::fromJSON(u"yo"_s, {{u"name"_s, u"Yoruba"_s}});
    const OrderedFields out = m.toJSON();
    EXPECT_EQ(out.keys(), (QStringList{u"id"_s, u"name"_s, u"countryCode"_s, u"languageCode"_s, u"isAfrican"_s,
                                       u"isGlobal"_s}));
    EXPECT_EQ(out.value(u"id"_s), QVariant(u"yo"_s));
    EXPECT_TRUE(docfields::isNull(out.value(u"countryCode"_s)));
    EXPECT_EQ(out.value(u"isGlobal"_s), QVariant(false));
}

TEST(CulturalFocusRecord, NameOnlyEntry) {
    // With only a name, the tag copies the name, the icon defaults to "culture.svg", and the text
    // key derives from the tag.
    const CulturalFocus f = CulturalFocus::fromJSON({{u"name"_s, u"Pop Culture"_s}});
    EXPECT_EQ(f.tag, u"Pop Culture"_s);
    EXPECT_EQ(f.icon, u"culture.svg"_s);
    EXPECT_EQ(f.localizedNameKey(), u"focus_pop_culture"_s);
    EXPECT_EQ(CulturalFocus::fromJSON({{u"tag"_s, 7}}).tag, u"7"_s);  // stored values in their text form
}

struct TagCase {
    QString tag;
    std::optional<QString> key;
};
class FocusTag : public ::testing::TestWithParam<TagCase> {};
// Mixed case, spaces, hyphens and "&" in a tag all reach the same underscored key; a tag with no
// known key, such as Cooking, gives none.
TEST_P(FocusTag, MapsToTextKey) {
    CulturalFocus f;
    f.tag = GetParam().tag;
    EXPECT_EQ(f.localizedNameKey(), GetParam().key);
}
INSTANTIATE_TEST_SUITE_P(Tags, FocusTag,
                         ::testing::Values(TagCase{u"Material & Non-Material"_s, u"focus_material_non_material"_s},
                                           TagCase{u"national-regional"_s, u"focus_national_regional"_s},
                                           TagCase{u"Life Tips Diaspora"_s, u"focus_life_tips_diaspora"_s},
                                           TagCase{u"Cooking"_s, std::nullopt}));

TEST(CulturalFocusCatalogue, StoredEntriesFirstThenMissingBuiltIns) {
    const auto& builtIns = GlobalService::defaultCulturalFocus();
    // 18 built-in entries, starting with history_kingdoms, whose icon is named after its tag.
    ASSERT_EQ(builtIns.size(), 18);
    EXPECT_EQ(builtIns.first().tag, u"history_kingdoms"_s);
    EXPECT_EQ(builtIns.first().icon, u"history_kingdoms.svg"_s);
    EXPECT_EQ(builtIns.last().name, u"Material & Non-Material"_s);

    EXPECT_EQ(GlobalService::mergeCulturalFocus({}), builtIns);

    // The stored entry tagged Family goes first and takes a built-in's place: the size stays 18
    // and no later entry carries the tag family.
    const CulturalFocus family = CulturalFocus::fromJSON({{u"tag"_s, u"Family"_s}, {u"name"_s, u"Kin"_s}});
    const auto merged = GlobalService::mergeCulturalFocus({family});
    ASSERT_EQ(merged.size(), 18);
    EXPECT_EQ(merged.first(), family);
    for (qsizetype i = 1; i < merged.size(); ++i) EXPECT_NE(merged[i].tag, u"family"_s);
}

}  // namespace
