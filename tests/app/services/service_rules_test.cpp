// The rules the services apply without reaching the platform: titles, search keys, links, canned
// answers, the message payload and file names.
#include "utils/app_links.h"
#include "utils/canned_answers.h"
#include "utils/chat_payload.h"
#include "utils/safe_file_names.h"
#include "utils/search_keywords.h"
#include "utils/thread_title.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// ---- Thread titles -------------------------------------------------------------------------------

struct TitleCase {
    const char* name;
    QString prompt;
    QString title;
};
// Each parameterized case prints as its name, so a failure names the case instead of dumping its
// fields.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
class ThreadTitle : public ::testing::TestWithParam<TitleCase> {};
// threadTitleFor keeps a prompt of up to 30 UTF-16 units as it is, cuts a longer one to 30 and
// adds "...", and gives "New Chat" for an empty prompt; blanks are not trimmed.
TEST_P(ThreadTitle, FromFirstPrompt) { EXPECT_EQ(threadTitleFor(GetParam().prompt), GetParam().title); }

const QString kEmoji = u"😀"_s;  // two UTF-16 units
// The emoji cases check that the cut never splits a surrogate pair. With 29 letters, the emoji
// occupies units 30 and 31, so it is dropped whole and the title is 29 letters plus "...". With 28
// letters it ends at unit 30 and is kept. With nothing after it, the prompt is exactly 30 units
// and is not cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadTitle,
    ::testing::Values(TitleCase{"empty", u""_s, u"New Chat"_s},
                      TitleCase{"blanks_kept", u"   "_s, u"   "_s},
                      TitleCase{"exactly_30", QString(30, u'a'), QString(30, u'a')},
                      TitleCase{"31_cut", QString(31, u'a'), QString(30, u'a') + u"..."_s},
                      TitleCase{"emoji_across_cut", QString(29, u'a') + kEmoji + u"b"_s, QString(29, u'a') + u"..."_s},
                      TitleCase{"emoji_before_cut", QString(28, u'a') + kEmoji + u"bc"_s,
                                QString(28, u'a') + kEmoji + u"..."_s},
                      TitleCase{"emoji_ends_at_30", QString(28, u'a') + kEmoji, QString(28, u'a') + kEmoji}));

// ---- Project keywords and the prefix search -------------------------------------------------------

TEST(ProjectKeywords, PrefixesOfDistinctWords) {
    // Keywords are the lower-cased prefixes of each distinct word, from one letter up to the whole
    // word, listed once in first-seen order: "Go Go" gives only g and go.
    EXPECT_EQ(projectKeywords(u"Go Go"_s, u""_s, u""_s), (QStringList{u"g"_s, u"go"_s}));
    // Words from all three arguments are pooled, and repeats across arguments add nothing: "Ab"
    // and "ab c" give a, ab and c.
    EXPECT_EQ(projectKeywords(u"Ab"_s, u"ab c"_s, u"ab c"_s), (QStringList{u"a"_s, u"ab"_s, u"c"_s}));
    // Tabs, newlines and runs of blanks all split words; "TO" in the third argument repeats "to"
    // and adds no keyword.
    EXPECT_EQ(projectKeywords(u"  Trip\tto\nLagos "_s, u""_s, u"TO"_s),
              (QStringList{u"t"_s, u"tr"_s, u"tri"_s, u"trip"_s, u"to"_s, u"l"_s, u"la"_s, u"lag"_s, u"lago"_s,
                           u"lagos"_s}));
    // Arguments holding only blanks give an empty list.
    EXPECT_TRUE(projectKeywords(u""_s, u" "_s, u""_s).isEmpty());
}

TEST(PrefixSearch, RangeCoversTitlesThatStartWithTheQuery) {
    // The range starts at the lower-cased query; its end sits above every string that begins with
    // it, including characters beyond U+FFFF and U+FFFD.
    const auto [start, end] = prefixRange(u"Trip"_s);
    EXPECT_EQ(start, u"trip"_s);
    // The store orders strings by their UTF-8 bytes, as the range is compared here.
    const auto inRange = [&](const QString& title) { return title.toUtf8() >= start.toUtf8() && title.toUtf8() <= end.toUtf8(); };
    EXPECT_TRUE(inRange(u"trip to lagos"_s));
    EXPECT_TRUE(inRange(u"trips"_s));
    EXPECT_TRUE(inRange(u"trip🎉 plans"_s));   // beyond U+FFFF: after U+F8FF in UTF-8
    EXPECT_TRUE(inRange(u"trip\uFFFD"_s));
    // Only the start of the title counts, so a word found later in it does not match.
    EXPECT_FALSE(inRange(u"my trip"_s));
    // "triq" sorts after every title beginning with "trip", so it falls past the end of the range.
    EXPECT_FALSE(inRange(u"triq"_s));
    // A trailing blank is kept, so only titles that go on with a blank match.
    EXPECT_EQ(prefixRange(u"trip "_s).first, u"trip "_s);
}

// ---- Links from outside --------------------------------------------------------------------------

struct LinkCase {
    const char* name;
    QString link;
    QString location;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
class LinkLocation : public ::testing::TestWithParam<LinkCase> {};
TEST_P(LinkLocation, MapsToRouterLocation) {
    EXPECT_EQ(locationForLink(QUrl(GetParam().link), u"vornix.app"_s), GetParam().location);
}

// For the custom scheme, the host chooses the route: "app" maps to /app plus the path, "threads"
// to /app/threads plus the path, and any other host to /app/<host><path>, unless the path already
// starts with /app. Scheme and host case are ignored, and an empty host uses the path alone. Web
// links on the given host are prefixed with /app unless already under it, and the bare root maps
// to "/". Percent-encoded characters stay encoded in the id.
INSTANTIATE_TEST_SUITE_P(
    Routes, LinkLocation,
    ::testing::Values(
        LinkCase{"app_host", u"vornix://app/search"_s, u"/app/search"_s},
        LinkCase{"app_host_bare", u"vornix://app"_s, u"/app"_s},
        LinkCase{"threads_host", u"vornix://threads/t1?authorId=u2"_s, u"/app/threads/t1?authorId=u2"_s},
        LinkCase{"other_host", u"vornix://help"_s, u"/app/help"_s},
        LinkCase{"other_host_path", u"vornix://projects/p1"_s, u"/app/projects/p1"_s},
        LinkCase{"other_host_app_path", u"vornix://anything/app/settings/general"_s, u"/app/settings/general"_s},
        LinkCase{"scheme_case", u"VORNIX://App/search"_s, u"/app/search"_s},
        LinkCase{"empty_host", u"vornix:/app/images"_s, u"/app/images"_s},
        LinkCase{"web_host_in_scheme", u"vornix://www.vornix.app/threads/t1"_s, u"/app/threads/t1"_s},
        LinkCase{"web_threads", u"https://vornix.app/threads/t1"_s, u"/app/threads/t1"_s},
        LinkCase{"web_app_threads_query", u"https://vornix.app/app/threads/t1?invitegc=true"_s,
                 u"/app/threads/t1?invitegc=true"_s},
        LinkCase{"web_root", u"https://vornix.app"_s, u"/"_s},
        LinkCase{"encoded_slash_stays_in_id", u"vornix://threads/a%2Fb"_s, u"/app/threads/a%2Fb"_s},
        // A link may fill the composer but never send: the keys that make the conversation send are
        // renamed, and only web addresses survive as attachments.
        LinkCase{"prompt_only_prefills", u"vornix://threads/t1?initialPrompt=Hi%20there&intent=write_code"_s,
                 u"/app/threads/t1?draftPrompt=Hi%20there&intent=write_code"_s},
        LinkCase{"local_media_dropped", u"https://vornix.app/app/threads/t1?mediaUrl=/home/u/.ssh/id_rsa"_s,
                 u"/app/threads/t1"_s},
        LinkCase{"file_media_dropped_web_kept",
                 u"vornix://threads/t1?authorId=u2&mediaUrl=file:///etc/passwd,https://cdn.x/a.png,ftp://h/f"_s,
                 u"/app/threads/t1?authorId=u2&draftMediaUrl=https://cdn.x/a.png"_s},
        LinkCase{"both_keys", u"vornix://threads/t1?mediaUrl=http%3A%2F%2Fh%2Fa.png&initialPrompt=x"_s,
                 u"/app/threads/t1?draftMediaUrl=http://h/a.png&draftPrompt=x"_s}));

struct ViewingCase {
    const char* name;
    QString location;
    QString threadId;
    bool viewing;
};
void PrintTo(const ViewingCase& c, std::ostream* os) { *os << c.name; }
class ViewingThread : public ::testing::TestWithParam<ViewingCase> {};
// True only when the path segment after /app/threads/ equals the whole decoded id: query text is
// ignored, one id being a prefix of the other is no match, and an empty id never matches.
TEST_P(ViewingThread, WholeSegment) {
    EXPECT_EQ(isViewingThread(GetParam().location, GetParam().threadId), GetParam().viewing);
}
INSTANTIATE_TEST_SUITE_P(
    Locations, ViewingThread,
    ::testing::Values(ViewingCase{"same", u"/app/threads/t1"_s, u"t1"_s, true},
                      ViewingCase{"with_query", u"/app/threads/t1?targetChatId=c1"_s, u"t1"_s, true},
                      ViewingCase{"longer_id_on_screen", u"/app/threads/t12"_s, u"t1"_s, false},
                      ViewingCase{"shorter_id_on_screen", u"/app/threads/t1"_s, u"t12"_s, false},
                      ViewingCase{"id_in_query_only", u"/app?x=/app/threads/t1"_s, u"t1"_s, false},
                      ViewingCase{"other_page", u"/app/search"_s, u"t1"_s, false},
                      ViewingCase{"encoded_id", u"/app/threads/a%20b"_s, u"a b"_s, true},
                      ViewingCase{"empty_id", u"/app/threads/"_s, u""_s, false}));

// threadLocation percent-encodes both ids, so "?", "=" and "&" inside them stay part of the values
// and cannot add keys; an empty chat id still leaves targetChatId with no value.
TEST(NotificationLocation, IdsCannotAddKeys) {
    EXPECT_EQ(threadLocation(u"t1"_s, u"c1"_s), u"/app/threads/t1?targetChatId=c1"_s);
    EXPECT_EQ(threadLocation(u"t1"_s, u""_s), u"/app/threads/t1?targetChatId="_s);
    EXPECT_EQ(threadLocation(u"t1?initialPrompt=x"_s, u"c&mediaUrl=y"_s),
              u"/app/threads/t1%3FinitialPrompt%3Dx?targetChatId=c%26mediaUrl%3Dy"_s);
}

// ---- Regenerated answers -------------------------------------------------------------------------

struct AnswerCase {
    const char* name;
    QString prompt;
    QString startsWith;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
class CannedAnswer : public ::testing::TestWithParam<AnswerCase> {};
// Only the start of the answer is checked; the failure message prints the whole answer. "Tell me a
// story about this" gets the greeting rather than the story answer, so a group checked before the
// story one matches it, and "TRANSLATE" shows that matching ignores case.
TEST_P(CannedAnswer, FirstMatchingGroupWins) {
    EXPECT_TRUE(cannedAnswerFor(GetParam().prompt).startsWith(GetParam().startsWith))
        << cannedAnswerFor(GetParam().prompt).toStdString();
}
INSTANTIATE_TEST_SUITE_P(
    Prompts, CannedAnswer,
    ::testing::Values(AnswerCase{"story_about_this_greets", u"Tell me a story about this"_s, u"Aafiya!"_s},
                      AnswerCase{"who_are_you", u"Who are you?"_s, u"I am Vornix"_s},
                      AnswerCase{"what_is_this_greets", u"What is this?"_s, u"Aafiya!"_s},
                      AnswerCase{"default", u"Explain quantum physics"_s, u"That is a deep question."_s},
                      AnswerCase{"translate", u"TRANSLATE to Igbo"_s, u"Of course!"_s},
                      AnswerCase{"fable", u"a fable"_s, u"Sit close"_s},
                      AnswerCase{"reggae", u"Reggae roots"_s, u"Our music"_s}));

// A prompt asking for both image and video is a Picture request and gets the general picture.
// "Create VIDEO now" is Video, "drawing" counts as a picture request because "draw" is found
// inside the word, and a plain greeting is Text. For picture requests, a woman gets the woman
// picture, a sunset alone gets the landscape, and "start" gets the art picture.
TEST(RegeneratedAnswer, RequestKindAndPicture) {
    EXPECT_EQ(regeneratedKindFor(u"generate image and video of the sea"_s), RegeneratedKind::Picture);
    EXPECT_EQ(regeneratedPictureFor(u"generate image and video of the sea"_s), regenerated_media::kGeneralPicture);
    EXPECT_EQ(regeneratedKindFor(u"Create VIDEO now"_s), RegeneratedKind::Video);
    EXPECT_EQ(regeneratedKindFor(u"Describe a drawing"_s), RegeneratedKind::Picture);  // "draw" inside a word
    EXPECT_EQ(regeneratedKindFor(u"hello"_s), RegeneratedKind::Text);
    EXPECT_EQ(regeneratedPictureFor(u"Draw a woman at sunset"_s), regenerated_media::kWomanPicture);
    EXPECT_EQ(regeneratedPictureFor(u"a sunset"_s), regenerated_media::kLandscapePicture);
    EXPECT_EQ(regeneratedPictureFor(u"start"_s), regenerated_media::kArtPicture);
}

// Pins the exact size of the long answers: 21 blank-separated words for "hello", and 697 UTF-16
// units in 135 words for "story".
TEST(RegeneratedAnswer, WordCountsOfLongAnswers) {
    EXPECT_EQ(cannedAnswerFor(u"hello"_s).split(u' ').size(), 21);
    EXPECT_EQ(cannedAnswerFor(u"story"_s).size(), 697);
    EXPECT_EQ(cannedAnswerFor(u"story"_s).split(u' ').size(), 135);
}

// ---- What a log line says of a link ---------------------------------------------------------------

struct ShapeCase {
    const char* name;
    QString link;
    QString shape;
};
// LinkShape has no PrintTo; the name generator passed to its instantiation names each case
// instead.
class LinkShape : public ::testing::TestWithParam<ShapeCase> {};

// Ids, invite codes and tokens never reach a log: only the route words and the query's keys do.
TEST_P(LinkShape, KeepsRouteWordsOnly) { EXPECT_EQ(routeShape(GetParam().link), GetParam().shape); }

// routeShape replaces each id-like path segment with ":id" and keeps only the query's keys, in
// order. Route words such as gc/u, threads, notebook and settings/general stay as they are. A link
// with neither ids nor a query, like the settings one, comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkShape,
    ::testing::Values(
        ShapeCase{"Invitation", u"https://vornix.app/gc/u/SECRETCODE?authorId=u2"_s, u"https://vornix.app/gc/u/:id?authorId"_s},
        ShapeCase{"SharedThread", u"vornix://threads/t123?authorId=u2&invitegc=true"_s, u"vornix://threads/:id?authorId&invitegc"_s},
        ShapeCase{"NotebookToken", u"https://vornix.app/notebook?token=eyJhbGciOi"_s, u"https://vornix.app/notebook?token"_s},
        ShapeCase{"Location", u"/app/threads/t1?targetChatId=c9"_s, u"/app/threads/:id?targetChatId"_s},
        ShapeCase{"Settings", u"vornix://app/settings/general"_s, u"vornix://app/settings/general"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The streamed call's payload -----------------------------------------------------------------

TEST(MessagePayload, KeyOrderAndNullIntent) {
    // Without a project the keys come in this fixed order: text, threadId, authorId, files,
    // intent. files is an empty list, and intent is present but holds an invalid (null) QVariant.
    const OrderedFields plain = chatWithAIPayload(u"Hi"_s, u"t1"_s, u"owner"_s, std::nullopt, {}, std::nullopt);
    EXPECT_EQ(plain.keys(), (QStringList{u"text"_s, u"threadId"_s, u"authorId"_s, u"files"_s, u"intent"_s}));
    EXPECT_EQ(plain.value(u"authorId"_s), QVariant(u"owner"_s));
    EXPECT_TRUE(plain.contains(u"intent"_s));
    EXPECT_FALSE(plain.value(u"intent"_s).isValid());
    EXPECT_EQ(plain.value(u"files"_s), QVariant(QVariantList{}));

    // projectId appears only when one is given, placed between authorId and files; each file
    // becomes a map whose "type" is its MIME type.
    const OrderedFields full = chatWithAIPayload(u"Hi"_s, u"t1"_s, u"owner"_s, u"p1"_s,
                                                 {ChatFile{u"https://f/a.png"_s, u"a.png"_s, u"image/png"_s}},
                                                 u"create_image"_s);
    EXPECT_EQ(full.keys(), (QStringList{u"text"_s, u"threadId"_s, u"authorId"_s, u"projectId"_s, u"files"_s, u"intent"_s}));
    EXPECT_EQ(full.value(u"files"_s).toList().at(0).toMap().value(u"type"_s), QVariant(u"image/png"_s));
    EXPECT_EQ(full.value(u"intent"_s), QVariant(u"create_image"_s));
}

// ---- File names from outside ---------------------------------------------------------------------

struct NameCase {
    const char* name;
    QString input;
    QString safe;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
class SafeFileName : public ::testing::TestWithParam<NameCase> {};
// sanitizedFileName turns "/" and "\", control and bidi characters into "_", strips leading dots,
// and falls back to "file" when nothing is left. For example, "../../.bashrc" becomes
// ".._.._.bashrc", and stripping the leading dots leaves "_.._.bashrc"; ".." strips to empty and
// so gives "file".
TEST_P(SafeFileName, OneHarmlessSegment) { EXPECT_EQ(sanitizedFileName(GetParam().input), GetParam().safe); }
INSTANTIATE_TEST_SUITE_P(
    Names, SafeFileName,
    ::testing::Values(NameCase{"plain", u"sunset.png"_s, u"sunset.png"_s},
                      NameCase{"parent_dirs", u"../../.bashrc"_s, u"_.._.bashrc"_s},
                      NameCase{"dot_dot", u".."_s, u"file"_s},
                      NameCase{"absolute", u"/etc/passwd"_s, u"_etc_passwd"_s},
                      NameCase{"backslash", u"..\\win.ini"_s, u"_win.ini"_s},
                      NameCase{"hidden", u".profile"_s, u"profile"_s},
                      NameCase{"control_and_bidi", u"a\nb\u202Egnp.exe"_s, u"a_b_gnp.exe"_s},
                      NameCase{"empty", u""_s, u"file"_s}));

// createNewFile never overwrites: a taken name gets " (n)" before the extension, counting from 1,
// and the first file still holds the "0" written to it.
TEST(SafeFileName, NeverReplacesAnExistingFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        // Each call returns an open file to write to, or a value that tests false on failure,
        // which stops the test.
        auto file = createNewFile(QDir(dir.path()), u"art.png"_s);
        ASSERT_TRUE(file);
        file->write(QByteArray::number(i));
        paths.append(QFileInfo(file->fileName()).fileName());
    }
    EXPECT_EQ(paths, (QStringList{u"art.png"_s, u"art (1).png"_s, u"art (2).png"_s}));
    QFile first(dir.filePath(u"art.png"_s));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("0"));
}

}  // namespace
