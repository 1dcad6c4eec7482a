/*
 * Checks the text helpers behind saved answer files by feeding fixed inputs and comparing exact
 * outputs. The areas covered are file-name slugs, HTML reduced to readable text, entity escaping,
 * first-heading titles, CSV cleaning and preview, sheet titles, office-style HTML with its style
 * sheets and table grids, slide decks decoded from JSON, and email splitting. Many groups are
 * value-parameterised suites. Their case structs carry a name that a PrintTo overload prints on
 * failure. One suite chains _toCleanCsv, csvFileBytes and sheetPreview, so the preview is checked
 * against what the written file really holds rather than against the cleaned text.
 */
#include "utils/email_text.h"
#include "utils/generated_files.h"
#include "utils/slide_deck.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace generated_files;

namespace {

// One input and its expected output, shared by the slug, HTML-text, CSV and sheet-title suites;
// name only labels the case in gtest output.
struct TextCase {
    const char* name;
    QString in;
    QString out;
};
// gtest finds this overload by argument lookup when it prints a parameter, so a failing case shows
// its name instead of a dump of the object's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class Slug : public ::testing::TestWithParam<TextCase> {};
// The second argument is the fallback name. Comparing std::string copies makes gtest print both
// texts readably on a mismatch.
TEST_P(Slug, FromTitle) { EXPECT_EQ(fileSlug(GetParam().in, u"document"_s).toStdString(), GetParam().out.toStdString()); }
// Trace: "Q3 Report: Sales & Costs" is lower-cased and each run of other characters (": ", " & ")
// becomes one underscore. A trailing sign becomes a trailing underscore that is not trimmed. Two
// emoji give "_", not the fallback, so only the empty title takes "document". Dots and slashes of
// "../../etc/passwd" are not kept, so no path survives in the name. 300 letters are cut to 100.
INSTANTIATE_TEST_SUITE_P(
    Titles, Slug,
    ::testing::Values(TextCase{"punctuation_runs", u"Q3 Report: Sales & Costs"_s, u"q3_report_sales_costs"_s},
                      TextCase{"trailing_sign_kept", u"Mon Deck \u2600"_s, u"mon_deck_"_s},
                      TextCase{"only_other_characters", u"\U0001F600\U0001F600"_s, u"_"_s},
                      TextCase{"empty_takes_fallback", u""_s, u"document"_s},
                      TextCase{"path_signs", u"../../etc/passwd"_s, u"_etc_passwd"_s},
                      TextCase{"cut_to_100", QString(300, u'a'), QString(100, u'a')}));

class HtmlText : public ::testing::TestWithParam<TextCase> {};
TEST_P(HtmlText, ReadableText) { EXPECT_EQ(htmlToText(GetParam().in).toStdString(), GetParam().out.toStdString()); }
// A closing paragraph gives a blank line, and runs of breaks collapse: three </p> still give
// "a\n\nb". Style content vanishes. Entities decode exactly once, so "&amp;lt;" ends as the text
// "&lt;" and decoded tags stay text. A zero or unknown entity stays as written. List items become
// bullets or "1." numbers, nested ones indented two spaces. Table cells join with " | " per row. A
// line feed between inline tags becomes one space.
INSTANTIATE_TEST_SUITE_P(
    Html, HtmlText,
    ::testing::Values(TextCase{"paragraphs", u"<p>a</p><p>b</p>"_s, u"a\n\nb"_s},
                      TextCase{"lone_br", u"x<BR/>y"_s, u"x\ny"_s},
                      TextCase{"style_dropped", u"<STYLE>p{color:red}</style><h1>T</h1>"_s, u"T"_s},
                      TextCase{"many_breaks", u"a</p></p></p>b"_s, u"a\n\nb"_s},
                      TextCase{"named_entity", u"<p>R&amp;D &nbsp;&eacute;t&eacute;</p>"_s, u"R&D  \u00E9t\u00E9"_s},
                      TextCase{"escaped_entity_once", u"&amp;lt;b&amp;gt;"_s, u"&lt;b&gt;"_s},
                      TextCase{"decoded_tag_is_text", u"&lt;script&gt;x&lt;/script&gt;"_s, u"<script>x</script>"_s},
                      TextCase{"numeric", u"&#38;&#x263A;&#0;&bogus;"_s, u"&\u263A&#0;&bogus;"_s},
                      // As the saved document shows them: list items never run together.
                      TextCase{"bullets", u"<h2>Plan</h2><ul><li>Find a plot</li><li>Gather volunteers</li></ul><p>Then</p>"_s,
                               u"Plan\n\n\u2022 Find a plot\n\u2022 Gather volunteers\n\nThen"_s},
                      TextCase{"numbered_with_layout", u"<ol>\n  <li>Dig</li>\n  <li>Plant</li>\n</ol>"_s, u"1. Dig\n2. Plant"_s},
                      TextCase{"nested", u"<ul><li>Tools<ul><li>Spade</li></ul></li><li>Seeds</li></ul>"_s,
                               u"\u2022 Tools\n  \u2022 Spade\n\u2022 Seeds"_s},
                      TextCase{"table_rows", u"<table><tr><th>Crop</th><th>Month</th></tr>\n<tr><td>Yam</td> <td>March</td></tr></table>"_s,
                               u"Crop | Month\nYam | March"_s},
                      TextCase{"inline_across_lines", u"<p><b>Bold</b>\n<i>text</i></p>"_s, u"Bold text"_s}));

// escapeHtml replaces &, <, > and double quotes but leaves single quotes alone. It escapes an
// existing "&amp;" once more, which is why decoding gives back the raw text exactly.
TEST(HtmlEscape, RoundTripsThroughDecoding) {
    const QString raw = u"a < b && \"c\" > 'd' &amp;"_s;
    EXPECT_EQ(escapeHtml(raw).toStdString(), "a &lt; b &amp;&amp; &quot;c&quot; &gt; 'd' &amp;amp;");
    EXPECT_EQ(decodeHtmlEntities(escapeHtml(raw)), raw);
}

// An empty string means an h1 with no text; nullopt means the HTML holds no h1 at all.
struct TitleCase {
    const char* name;
    QString html;
    std::optional<QString> title;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
class H1 : public ::testing::TestWithParam<TitleCase> {};
TEST_P(H1, Title) { EXPECT_EQ(h1Title(GetParam().html), GetParam().title); }
// Matching ignores letter case. Attributes and inner tags are dropped, entities decoded and outer
// spaces trimmed, so " <b>R&amp;D</b> plan " gives "R&D plan". Only the first h1 counts, and an h2
// alone yields nullopt.
INSTANTIATE_TEST_SUITE_P(Html, H1,
                         ::testing::Values(TitleCase{"upper_case", u"<H1>Plan</H1>"_s, u"Plan"_s},
                                           TitleCase{"inner_tags", u"<h1 class='x'> <b>R&amp;D</b> plan </h1>"_s, u"R&D plan"_s},
                                           TitleCase{"empty", u"<h1></h1>"_s, u""_s},
                                           TitleCase{"first_of_two", u"<h1>A</h1><h1>B</h1>"_s, u"A"_s},
                                           TitleCase{"none", u"<h2>Plan</h2>"_s, std::nullopt}));

class Csv : public ::testing::TestWithParam<TextCase> {};
TEST_P(Csv, CleanCsv) { EXPECT_EQ(_toCleanCsv(GetParam().in).toStdString(), GetParam().out.toStdString()); }
// HTML rows become records joined by CRLF. A cell holding a comma, quote or line feed is quoted,
// with inner quotes doubled, and entities decode once. Rows without cells are dropped. Markdown
// tables lose their outer pipes and the separator row, keeping empty middle cells. A fenced csv
// block passes through with its LF endings. A table with no rows is returned unchanged.
INSTANTIATE_TEST_SUITE_P(
    Tables, Csv,
    ::testing::Values(
        TextCase{"html_cells", u"<table><tr><th>Name</th><th>Firm</th></tr><tr><td>Ann</td><td>A &amp; B, Ltd.</td></tr></table>"_s,
                 u"Name,Firm\r\nAnn,\"A & B, Ltd.\""_s},
        TextCase{"html_quote_doubled", u"<tr><td>say \"hi\"</td><td><b>x</b></td></tr>"_s, u"\"say \"\"hi\"\"\",x"_s},
        TextCase{"html_escaped_entity", u"<tr><td>&amp;lt;tag&amp;gt;</td></tr>"_s, u"&lt;tag&gt;"_s},
        TextCase{"html_line_feed_in_cell", u"<tr><td>a\nb</td><td>c</td></tr>"_s, u"\"a\nb\",c"_s},
        TextCase{"html_row_without_cells_dropped", u"<table><tr></tr><tr><td>1</td></tr></table>"_s, u"1"_s},
        TextCase{"markdown", u"| A | B |\n|---|:---:|\n| 1 | 2 |\n| 3 | 4 |\n"_s, u"A,B\r\n1,2\r\n3,4"_s},
        TextCase{"markdown_empty_middle", u"a||b\nx|y|z"_s, u"a,,b\r\nx,y,z"_s},
        TextCase{"fenced_csv_passes", u"```csv\nName,Age\nAnn,3\n```"_s, u"Name,Age\nAnn,3"_s},
        TextCase{"html_without_rows_raw", u"<table></table>"_s, u"<table></table>"_s}));

// The three-byte UTF-8 byte-order mark comes first, so mid(3) must be exactly the UTF-8 encoding
// of the text.
TEST(CsvFile, StartsWithByteOrderMark) {
    const QByteArray bytes = csvFileBytes(u"a,\u00E9"_s);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.mid(3), QByteArray("a,\xC3\xA9"));
}

class SheetTitle : public ::testing::TestWithParam<TextCase> {};
TEST_P(SheetTitle, Extracted) { EXPECT_EQ(_extractTitle(GetParam().in).toStdString(), GetParam().out.toStdString()); }
// An h1's text loses its inner tags, and a "Title:" line on any line is used. "## Sales" gives "#
// Sales", dropping only one hash. Without these, the first CSV header cell plus " Spreadsheet" is
// used ("Name"). A two-letter cell ("ID") or a 72-character first line falls back to "Spreadsheet
// (.xlsx)".
INSTANTIATE_TEST_SUITE_P(
    Texts, SheetTitle,
    ::testing::Values(TextCase{"h1", u"<h1>Q1 <i>sales</i></h1><table></table>"_s, u"Q1 sales"_s},
                      TextCase{"title_line", u"x\nTitle: Budget 2025\na,b"_s, u"Budget 2025"_s},
                      TextCase{"two_hashes", u"## Sales\n|a|b|"_s, u"# Sales"_s},
                      TextCase{"first_column", u"Name,Age\nAnn,3"_s, u"Name Spreadsheet"_s},
                      TextCase{"short_first_column", u"ID,Age\n1,3"_s, u"Spreadsheet (.xlsx)"_s},
                      TextCase{"long_line", QString(70, u'x') + u",y"_s, u"Spreadsheet (.xlsx)"_s}));

// The header comes from the first line, and quoted fields keep their inner commas. The blank line
// is skipped, and rows wider than the header are cut to its width: "Cy,1,2,3,4" gives Cy and 1. A
// tab also separates cells ("Di\tx").
TEST(SheetPreviewSplit, HeaderPadsAndCutsRows) {
    const SheetPreview p = sheetPreview(u"Name,\"City, State\"\r\n\r\nAnn,\"Rome, IT\"\r\nBo\r\nCy,1,2,3,4\r\nDi\tx"_s);
    EXPECT_EQ(p.header, (QStringList{u"Name"_s, u"City, State"_s}));
    ASSERT_EQ(p.rows.size(), 3);   // "Bo" has neither comma nor tab: skipped
    EXPECT_EQ(p.rows[0], (QStringList{u"Ann"_s, u"Rome, IT"_s}));
    EXPECT_EQ(p.rows[1], (QStringList{u"Cy"_s, u"1"_s}));
    EXPECT_EQ(p.rows[2], (QStringList{u"Di"_s, u"x"_s}));
    // Tab as the only separator still splits the header.
    const SheetPreview tabs = sheetPreview(u"a\tb\nc"_s);
    EXPECT_EQ(tabs.header, (QStringList{u"a"_s, u"b"_s}));
    // No line holds a comma or tab, so the preview has neither header nor rows.
    EXPECT_TRUE(sheetPreview(u"just words\nmore"_s).isEmpty());
}

// The spreadsheet preview shows what the saved file holds: the table the card writes, read back as
// a spreadsheet reads it.
struct SheetCase {
    const char* name;
    QString body;   // the fenced block as the answer gives it
    // Expected grid: the header row first, then the data rows.
    QList<QStringList> table;
};
void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }
class SheetPreviewOfSavedFile : public ::testing::TestWithParam<SheetCase> {};
TEST_P(SheetPreviewOfSavedFile, ShowsTheSavedCells) {
    // The full save path: clean the body, build the file bytes with their mark, then decode them
    // from UTF-8 as a reader of the file would.
    QString saved = QString::fromUtf8(csvFileBytes(_toCleanCsv(GetParam().body)));
    if (saved.startsWith(QChar(0xFEFF))) saved.remove(0, 1);   // the byte-order mark is no cell
    const SheetPreview p = sheetPreview(saved);
    QList<QStringList> shown;
    // The header is added only for a non-empty preview, so an empty preview compares as an empty
    // table rather than as one empty row.
    if (!p.isEmpty()) shown << p.header;
    shown += p.rows;
    EXPECT_EQ(shown, GetParam().table);
}
// The cases cover commas, quotes and line feeds inside cells surviving quoting and re-reading,
// markdown and fenced CSV sources, and empty cells keeping their place. The lambda names each
// generated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Tables, SheetPreviewOfSavedFile,
    ::testing::Values(
        SheetCase{"html_comma_in_cell",
                  u"<table><tr><th>Item</th><th>Cost</th></tr><tr><td>Jollof, plantain and drinks</td><td>120</td></tr></table>"_s,
                  {{u"Item"_s, u"Cost"_s}, {u"Jollof, plantain and drinks"_s, u"120"_s}}},
        SheetCase{"html_quotes_and_line_break", u"<tr><td>say \"hi\"</td><td>a\nb</td></tr><tr><td>x</td><td>y</td></tr>"_s,
                  {{u"say \"hi\""_s, u"a\nb"_s}, {u"x"_s, u"y"_s}}},
        SheetCase{"markdown_comma_in_cell", u"| Dish | Note |\n|---|---|\n| Stew | hot, spicy |\n"_s,
                  {{u"Dish"_s, u"Note"_s}, {u"Stew"_s, u"hot, spicy"_s}}},
        SheetCase{"csv_as_written", u"```csv\nName,Place\n\"Ade, Jr.\",Lagos\n```"_s,
                  {{u"Name"_s, u"Place"_s}, {u"Ade, Jr."_s, u"Lagos"_s}}},
        SheetCase{"empty_cells_kept", u"<tr><td>a</td><td></td><td>c</td></tr>"_s, {{u"a"_s, u""_s, u"c"_s}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WordDocument, CleanedContentAndOfficeHtml) {
    // The fence is stripped only when it wraps the whole text; a fenced block between paragraphs
    // stays as written.
    EXPECT_EQ(withoutOuterFence(u"```html\n<h1>A</h1>\n```"_s), u"<h1>A</h1>"_s);
    EXPECT_EQ(withoutOuterFence(u"<p>a</p>\n```js\nx\n```\n<p>b</p>"_s), u"<p>a</p>\n```js\nx\n```\n<p>b</p>"_s);
    // The title is escaped into <title>, and the body follows the style sheet inside <body>.
    const QString doc = officeHtml(u"A <b> & \"c\""_s, u"<p>x</p>"_s);
    EXPECT_TRUE(doc.startsWith(u"<html xmlns:o='urn:schemas-microsoft-com:office:office' "
                               "xmlns:w='urn:schemas-microsoft-com:office:word' xmlns='http://www.w3.org/TR/REC-html40'>\n"
                               "<head>\n<meta charset='utf-8'>\n<title>A &lt;b&gt; &amp; &quot;c&quot;</title>\n<style>\n  body {\n"_s));
    EXPECT_TRUE(doc.contains(u"  h1 { font-size: 20pt; color: #1E3A8A; margin-bottom: 12px; font-weight: bold; }\n"_s));
    EXPECT_TRUE(doc.endsWith(u"\n</style>\n</head>\n<body>\n<p>x</p>\n</body>\n</html>"_s));
    // No margin on the body: a word processor takes it for the table's and squeezes every column to
    // a letter's width. The page margins are the word processor's own.
    EXPECT_TRUE(doc.contains(u"  body {\n    font-family: Calibri, 'Segoe UI', Arial, sans-serif;\n    font-size: 11pt;\n"
                             "    line-height: 1.6;\n    color: #1E293B;\n  }\n"_s));
    // A bare table in the body gains the grid attributes that withTableGrid adds.
    EXPECT_TRUE(officeHtml(u"t"_s, u"<table><tr><td>a</td></tr></table>"_s)
                    .contains(u"<body>\n<table border='1' cellspacing='0' cellpadding='8' width='100%'><tr><td>a</td>"_s));
}

// Both sheets share the body, h1, table and paragraph rules, and neither puts a 40px margin on the
// body. Only Full adds the h3, blockquote and pre rules, which is checked through longRules.
TEST(WordDocument, BothSheetsKeepTheBodyFreeOfMarginsAndGridTables) {
    const QString bodyRule = u"<style>\n  body {\n    font-family: Calibri, 'Segoe UI', Arial, sans-serif;\n"
                             "    font-size: 11pt;\n    line-height: 1.6;\n    color: #1E293B;\n  }\n"
                             "  h1 { font-size: 20pt; color: #1E3A8A; margin-bottom: 12px; font-weight: bold; }\n"_s;
    const QString tableRules = u"  table { border-collapse: collapse; width: 100%; margin: 16px 0; }\n"
                               "  th, td { border: 1px solid #CBD5E1; padding: 8px 12px; text-align: left; }\n"
                               "  th { background-color: #F1F5F9; font-weight: bold; color: #0F172A; }\n"_s;
    const struct {
        const char* name;
        WordSheet sheet;
        bool longRules;   // h3, lists, quotes and code: the answer cards' sheet only
    } cases[] = {{"full", WordSheet::Full, true}, {"short", WordSheet::Short, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString doc = officeHtml(u"t"_s, u"<h1>T</h1><table><tr><th>a</th></tr></table>"_s, c.sheet);
        EXPECT_TRUE(doc.contains(bodyRule));
        EXPECT_FALSE(doc.contains(u"margin: 40px"_s));
        EXPECT_TRUE(doc.contains(tableRules));
        // Shows the grid applied to the table in either sheet, directly after the unchanged h1.
        EXPECT_TRUE(doc.contains(u"<body>\n<h1>T</h1><table border='1' cellspacing='0' cellpadding='8' width='100%'><tr>"_s));
        EXPECT_EQ(doc.contains(u"\n  h3 {"_s), c.longRules);
        EXPECT_EQ(doc.contains(u"\n  blockquote {"_s), c.longRules);
        EXPECT_EQ(doc.contains(u"\n  pre {"_s), c.longRules);
        EXPECT_TRUE(doc.contains(u"\n  p { margin-bottom: 12px; }\n"_s));
    }
}

// Grid attributes go into every table opening tag, matched in any letter case. The tag's own
// attributes are kept after them, and a ">" inside a quoted value does not end the tag. A tag that
// sets border in any case or spacing is left untouched. Neither "<tablet>" nor an escaped
// "&lt;table&gt;" counts as a table tag.
TEST(WordDocument, TablesGetAGridUnlessTheySetABorder) {
    const QString grid = u"<table border='1' cellspacing='0' cellpadding='8' width='100%'"_s;
    const struct {
        QString in, out;
    } cases[] = {
        {u"<table><tr><td>a</td></tr></table>"_s, grid + u"><tr><td>a</td></tr></table>"_s},
        {u"<TABLE class=\"x\">"_s, grid + u" class=\"x\">"_s},
        {u"<table data-note='a>b'><tr>"_s, grid + u" data-note='a>b'><tr>"_s},
        {u"<p>1</p><table>x</table><table >y</table>"_s, u"<p>1</p>"_s + grid + u">x</table>"_s + grid + u" >y</table>"_s},
        {u"<table border=\"0\"><tr>"_s, u"<table border=\"0\"><tr>"_s},
        {u"<table style='x' BORDER = 2>"_s, u"<table style='x' BORDER = 2>"_s},
        {u"<tablet><p>&lt;table&gt;</p>"_s, u"<tablet><p>&lt;table&gt;</p>"_s},
    };
    // The cases have no names, so the input is streamed into the failure message.
    for (const auto& c : cases) EXPECT_EQ(withTableGrid(c.in), c.out) << c.in.toStdString();
}

// ok says whether decode must return a deck.
struct DeckCase {
    const char* name;
    QString json;
    bool ok;
};
void PrintTo(const DeckCase& c, std::ostream* os) { *os << c.name; }
class DeckDecoding : public ::testing::TestWithParam<DeckCase> {};
TEST_P(DeckDecoding, AcceptsOnlySlideObjects) { EXPECT_EQ(SlideDeck::decode(GetParam().json).has_value(), GetParam().ok); }
// Only an object whose slides field is a non-empty list of objects decodes. An empty list, an
// object, strings, numbers, a top-level array or truncated JSON all give no deck.
INSTANTIATE_TEST_SUITE_P(Bodies, DeckDecoding,
                         ::testing::Values(DeckCase{"good", u"{\"slides\":[{\"title\":\"a\"}]}"_s, true},
                                           DeckCase{"empty_list", u"{\"slides\":[]}"_s, false},
                                           DeckCase{"not_a_list", u"{\"slides\":{\"a\":1}}"_s, false},
                                           DeckCase{"strings", u"{\"slides\":[\"one\",\"two\"]}"_s, false},
                                           DeckCase{"numbers", u"{\"slides\":[1,2]}"_s, false},
                                           DeckCase{"top_level_list", u"[{\"slides\":[]}]"_s, false},
                                           DeckCase{"broken", u"{\"slides\":[{"_s, false}));

// Non-string titles and bullets are turned into text (7, 1.5, true). A slide without a title keeps
// an empty optional, and bullets that are not a list are ignored. html() escapes the deck title
// and every bullet. It names an untitled slide "Slide N", counting from 1, and an untitled deck
// "Presentation".
TEST(SlideDeckFile, TextFormsFallbacksAndEscaping) {
    const auto deck = SlideDeck::decode(
        uR"({"title":"Use <div> & \"quotes\"","slides":[{"title":7,"bullets":[1.5,true,"<script>alert(1)</script>"]},{},{"bullets":"x"}]})"_s);
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->slides[0].title, u"7"_s);
    EXPECT_EQ(deck->slides[0].bullets, (QStringList{u"1.5"_s, u"true"_s, u"<script>alert(1)</script>"_s}));
    EXPECT_FALSE(deck->slides[1].title);
    const QString html = deck->html();
    EXPECT_TRUE(html.contains(u"<title>Use &lt;div&gt; &amp; &quot;quotes&quot;</title>"_s));
    EXPECT_TRUE(html.contains(u"<li>&lt;script&gt;alert(1)&lt;/script&gt;</li>"_s));
    EXPECT_TRUE(html.contains(u"<h2>Slide 3</h2>\n</div>"_s));   // no title, bullets not a list
    EXPECT_FALSE(deck->title->isEmpty());
    const auto untitled = SlideDeck::decode(u"{\"slides\":[{}]}"_s);
    EXPECT_TRUE(untitled->html().contains(u"<title>Presentation</title>"_s));
}

struct EmailCase {
    const char* name;
    QString text;
    // nullopt means no such label was found in the text.
    std::optional<QString> subject, recipient;
    QString body;
};
void PrintTo(const EmailCase& c, std::ostream* os) { *os << c.name; }
class EmailParts : public ::testing::TestWithParam<EmailCase> {};
TEST_P(EmailParts, SubjectRecipientBody) {
    const EmailText e = EmailText::of(GetParam().text);
    EXPECT_EQ(e.subject, GetParam().subject);
    EXPECT_EQ(e.recipient, GetParam().recipient);
    EXPECT_EQ(e.body.toStdString(), GetParam().body.toStdString());
}
// Leading Subject, To and From labels are read and removed along with the blank line after them;
// "to:" shows the match ignores case. A "Reply to:" or "into:" line gives the recipient but stays
// in the body. With no Subject line the subject is nullopt.
INSTANTIATE_TEST_SUITE_P(
    Texts, EmailParts,
    ::testing::Values(EmailCase{"labels", u"Subject: Plan\nTo: ann@x.org\nFrom: Bo\n\nHi Ann,\nSee you."_s, u"Plan"_s,
                                u"ann@x.org"_s, u"Hi Ann,\nSee you."_s},
                      EmailCase{"reply_to_in_body", u"Hi,\nReply to: Ana please."_s, std::nullopt, u"Ana please."_s,
                                u"Hi,\nReply to: Ana please."_s},
                      EmailCase{"into_in_body", u"Subject: Files\nPut it into: the folder"_s, u"Files"_s, u"the folder"_s,
                                u"Put it into: the folder"_s},
                      EmailCase{"no_subject", u"to: Bo\nDear Bo,\nThanks"_s, std::nullopt, u"Bo"_s, u"Dear Bo,\nThanks"_s}));

// The greeting and the sign-off each stand alone, with the name after the sign-off joined by a
// line feed. Each body line is one paragraph, keeping its sentences together. The Subject line is
// not among them.
TEST(EmailParagraphsOfBody, GreetingSignOffAndSentences) {
    const EmailText e = EmailText::of(u"Subject: x\nDear Ann,\nWe met. It went well.\nNext week works.\nBest regards,\nBo"_s);
    EXPECT_EQ(e.paragraphs(), (QStringList{u"Dear Ann,"_s, u"We met. It went well."_s, u"Next week works."_s,
                                           u"Best regards,\nBo"_s}));
}

}  // namespace
