// What the project pages decide from data alone: the filter, the grid's and the workspace's widths,
// file formats and icons, the memory a note makes, and the location of a new conversation.
#include "app/pages/projects/project_rules.h"
#include "app/services/project_service.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using projectrules::ProjectFilter;

namespace {

// Builds a Project whose id is its title, so each case's project is told apart by its title; the
// description, owner id and shared flag are set as given, and every other field keeps Project's
// defaults.
Project project(const QString& title, const QString& description, const QString& owner, bool shared) {
    Project p;
    p.id = title;
    p.title = title;
    p.description = description;
    p.userId = owner;
    p.isShared = shared;
    return p;
}

// One row of the filter table: the search text, the chip, the project, and whether keeps must keep
// that project. name is used as the gtest case name and as the printed parameter.
struct FilterCase {
    const char* name;
    QString query;
    ProjectFilter filter;
    Project project;
    bool kept;
};
// Prints only the case name, so a failing case is reported by its name instead of gtest's byte
// dump of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
class Filter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filter, KeepsWhatTheQueryAndChipAllow) {
    // The signed-in user is always "me" here, so a project owned by "me" is one's own and one
    // owned by "you" belongs to someone else.
    EXPECT_EQ(projectrules::keeps(GetParam().project, GetParam().query, GetParam().filter, u"me"_s), GetParam().kept);
}

// The cases set out the rules. A blank query filters nothing. The query matches the title or the
// description, ignoring case, but it is not trimmed, so "app " misses "Apple". The shared chip
// keeps only other owners' shared projects. The created chip keeps unshared projects from any
// owner plus one's own shared ones. Query and chip must both pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, Filter,
    ::testing::Values(
        FilterCase{"BlanksDoNotFilter", u"   "_s, ProjectFilter::all, project(u"Zed"_s, {}, u"me"_s, false), true},
        FilterCase{"QueryMatchesDescriptionIgnoringCase", u"app"_s, ProjectFilter::all,
                   project(u"Fruit"_s, u"About Apple trees"_s, u"me"_s, false), true},
        FilterCase{"QueryMatchesTitle", u"GARD"_s, ProjectFilter::all, project(u"Garden"_s, {}, u"me"_s, false), true},
        FilterCase{"QueryIsNotTrimmed", u"app "_s, ProjectFilter::all, project(u"Apple"_s, {}, u"me"_s, false), false},
        FilterCase{"NoMatch", u"kiwi"_s, ProjectFilter::all, project(u"Apple"_s, u"pie"_s, u"me"_s, false), false},
        FilterCase{"OwnSharedIsNotSharedWithYou", {}, ProjectFilter::shared, project(u"A"_s, {}, u"me"_s, true), false},
        FilterCase{"OthersSharedIsSharedWithYou", {}, ProjectFilter::shared, project(u"A"_s, {}, u"you"_s, true), true},
        FilterCase{"UnsharedIsAlwaysCreated", {}, ProjectFilter::created, project(u"A"_s, {}, u"you"_s, false), true},
        FilterCase{"OwnSharedIsCreated", {}, ProjectFilter::created, project(u"A"_s, {}, u"me"_s, true), true},
        FilterCase{"OthersSharedIsNotCreated", {}, ProjectFilter::created, project(u"A"_s, {}, u"you"_s, true), false},
        FilterCase{"QueryAndChipTogether", u"x"_s, ProjectFilter::shared, project(u"A"_s, {}, u"you"_s, true), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectWidths, ColumnsAndWorkspaceBreakAboveTheirWidths) {
    // Pairs of width and expected column count, each on one side of a break: one column up to 550,
    // two from 551 to 850, three from 851.
    const std::pair<int, int> columns[] = {{320, 1}, {550, 1}, {551, 2}, {850, 2}, {851, 3}, {1100, 3}};
    for (const auto& [width, expected] : columns) EXPECT_EQ(projectrules::gridColumns(width), expected) << width;
    // The workspace splits into two columns only above 800; exactly 800 stays single.
    EXPECT_FALSE(projectrules::isTwoColumnWorkspace(800));
    EXPECT_TRUE(projectrules::isTwoColumnWorkspace(801));
}

struct FileCase {
    QString name;
    QString format;
    QString icon;        // in the workspace
    QString listIcon;    // in the file-list dialog
};
class ContextFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(ContextFiles, FormatAndIconFromTheName) {
    // formatOf keeps the suffix after the last dot, with its case ("notes.final.PDF" gives "PDF").
    // A name with no dot gives back the whole name.
    const QString format = projectrules::formatOf(GetParam().name);
    EXPECT_EQ(format, GetParam().format);
    // The flag picks the icon set: false for the workspace, true for the file-list dialog. In
    // these cases the two differ only for video and audio, which the workspace shows with the
    // generic icon.
    EXPECT_EQ(projectrules::fileTypeIcon(format, false), u":/svgs/projects/"_s + GetParam().icon);
    EXPECT_EQ(projectrules::fileTypeIcon(format, true), u":/svgs/projects/"_s + GetParam().listIcon);
}

// Upper-case suffixes (PDF, JPEG) still pick their type's icon, so the icon choice ignores case
// even though the format keeps it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContextFiles,
    ::testing::Values(FileCase{u"notes.final.PDF"_s, u"PDF"_s, u"file_pdf.svg"_s, u"file_pdf.svg"_s},
                      FileCase{u"plan.docx"_s, u"docx"_s, u"file_doc.svg"_s, u"file_doc.svg"_s},
                      FileCase{u"data.csv"_s, u"csv"_s, u"file_sheet.svg"_s, u"file_sheet.svg"_s},
                      FileCase{u"photo.JPEG"_s, u"JPEG"_s, u"file_image.svg"_s, u"file_image.svg"_s},
                      FileCase{u"talk.mp4"_s, u"mp4"_s, u"file_other.svg"_s, u"file_video.svg"_s},
                      FileCase{u"song.wav"_s, u"wav"_s, u"file_other.svg"_s, u"file_audio.svg"_s},
                      FileCase{u"README"_s, u"README"_s, u"file_other.svg"_s, u"file_other.svg"_s}));

TEST(ContextEntries, MissingNameAndFormatFallBack) {
    // An entry with no name is labelled "Document".
    EXPECT_EQ(projectrules::nameOfEntry({}), u"Document"_s);
    // The format comes from the entry's "type" when present and falls back to "PDF" when the entry
    // has none.
    EXPECT_EQ(projectrules::formatOfEntry({{u"type"_s, u"xlsx"_s}}), u"xlsx"_s);
    EXPECT_EQ(projectrules::formatOfEntry({}), u"PDF"_s);
}

TEST(ProjectMemory, TheSummaryIsShownButANoteStoresOnlyWhatIsKnown) {
    // A memory of spaces only counts as blank, so displayedMemory builds a generated summary that
    // names the project title; a null author is accepted.
    const QString summary = projectrules::displayedMemory(u"  "_s, QString(), u"Garden"_s);
    EXPECT_TRUE(summary.startsWith(u"The user is working on Garden.\n\nCurrent state\n"_s));
    EXPECT_TRUE(summary.endsWith(u"• Vornix AI assistant and connected project files."_s));
    // A memory that is not blank is shown trimmed, with the author and title left unused.
    EXPECT_EQ(projectrules::displayedMemory(u" likes tea \n"_s, u"Ada"_s, u"G"_s), u"likes tea"_s);
    // memoryWithNote trims the note and adds it as a bulleted section. On an empty memory the
    // section stands alone; otherwise it follows the memory after one blank line.
    EXPECT_EQ(projectrules::memoryWithNote(QString(), u" no nuts "_s), u"Custom preferences & notes:\n• no nuts"_s);
    EXPECT_EQ(projectrules::memoryWithNote(u"x"_s, u"no nuts"_s), u"x\n\nCustom preferences & notes:\n• no nuts"_s);
}

TEST(ProjectLocations, ANewConversationCarriesTheProject) {
    // The scheme prefix lets QUrl parse the returned location as a path plus a query.
    const QUrl url(u"vornix:"_s + projectrules::conversationLocation(u"t1"_s, u"p&1"_s, u"Hi there"_s, std::nullopt,
                                                                      {u"https://a/x.png"_s, u"https://a/y.png"_s}));
    const QUrlQuery q(url);
    EXPECT_EQ(url.path(), u"/app/threads/t1"_s);
    // "p&1" comes back whole, so the ampersand is percent-encoded and does not split the query.
    EXPECT_EQ(q.queryItemValue(u"projectId"_s, QUrl::FullyDecoded), u"p&1"_s);
    EXPECT_EQ(q.queryItemValue(u"initialPrompt"_s, QUrl::FullyDecoded), u"Hi there"_s);
    // A nullopt intent leaves out the intent item.
    EXPECT_FALSE(q.hasQueryItem(u"intent"_s));
    // Media URLs are joined with commas into a single mediaUrl item.
    EXPECT_EQ(q.queryItemValue(u"mediaUrl"_s, QUrl::FullyDecoded), u"https://a/x.png,https://a/y.png"_s);
    // An empty prompt and no media drop those items, and what is left keeps the order projectId,
    // then intent.
    const QString bare = projectrules::conversationLocation(u"t1"_s, u"p"_s, QString(), u"deep_research"_s, {});
    EXPECT_EQ(bare, u"/app/threads/t1?projectId=p&intent=deep_research"_s);
}

TEST(ProjectIds, OnlyOnePlainSegmentCanNameAProject) {
    // Empty, "." and "..", and anything holding a slash, a backslash or a newline, are not plain
    // segments.
    for (const QString& bad : {u""_s, u"."_s, u".."_s, u"a/b"_s, u"a\\b"_s, u"a\nb"_s})
        EXPECT_FALSE(ProjectService::isPlainSegment(bad)) << bad.toStdString();
    // Dots are allowed anywhere else, even leading ones as in "...x".
    for (const QString& good : {u"p9"_s, u"a.b"_s, u"...x"_s, u"AbC123xyz"_s}) EXPECT_TRUE(ProjectService::isPlainSegment(good));
}

}  // namespace
