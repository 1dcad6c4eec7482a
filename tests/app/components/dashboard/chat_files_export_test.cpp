// The rules behind a conversation's exports (PDF names and titles, cleaned text, the Docs Markdown)
// and its files list (what counts as a file, its name, type and size, the file it is saved as).
#include "app/components/dashboard/chat_export.h"
#include "app/components/dashboard/chat_files.h"

#include <gtest/gtest.h>

#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// ---- exports ----------------------------------------------------------------------------------

struct NamesCase {
    // One export naming case: the Source given, then the PDF file name, the PDF header title and
    // the first Markdown line expected from it.
    const char* name;
    chat_export::Source source;
    QString fileName;
    QString headerTitle;
    QString markdownHeading;
};

class ExportNames : public ::testing::TestWithParam<NamesCase> {};

// One Source feeds four outputs. The PDF file name and header title are checked directly. The Docs
// Markdown must open with the heading and a blank line. The PDF's header left text must match
// pdfHeaderTitle.
TEST_P(ExportNames, FileNameHeaderAndHeading) {
    const NamesCase& c = GetParam();
    EXPECT_EQ(chat_export::pdfFileName(c.source), c.fileName);
    EXPECT_EQ(chat_export::pdfHeaderTitle(c.source), c.headerTitle);
    EXPECT_TRUE(chat_export::docsMarkdown(c.source, {}).startsWith(c.markdownHeading + u"\n\n"_s));
    EXPECT_EQ(chat_export::conversationPdf(c.source, {}).header.left, c.headerTitle);
}

// Runs of characters other than letters and digits become one underscore in a lower-cased name.
// "!!!" gives "Vornix__.pdf", and " Trip: Accra " gives "Vornix__trip_accra_.pdf" with no
// trimming. With the last flag off, the header reads "Vornix Conversation" even when there is a
// title. With it on, the header is the title itself, or "Vornix Group Chat" when untitled.
INSTANTIATE_TEST_SUITE_P(
    Exports, ExportNames,
    ::testing::Values(
        NamesCase{"rowTitle", {u"o"_s, u"t"_s, u"My Chat 2"_s, false, false}, u"Vornix_my_chat_2.pdf"_s,
                  u"Vornix Conversation"_s, u"# My Chat 2"_s},
        NamesCase{"rowEmpty", {u"o"_s, u"t"_s, {}, false, false}, u"Vornix_chat.pdf"_s, u"Vornix Conversation"_s,
                  u"# Vornix Chat History"_s},
        NamesCase{"rowGroupEmpty", {u"o"_s, u"t"_s, {}, true, false}, u"Vornix_chat.pdf"_s, u"Vornix Conversation"_s,
                  u"# Vornix Chat History"_s},
        NamesCase{"punctuationOnly", {u"o"_s, u"t"_s, u"!!!"_s, false, false}, u"Vornix__.pdf"_s,
                  u"Vornix Conversation"_s, u"# !!!"_s},
        NamesCase{"appBarUntitledGroup", {u"o"_s, u"t"_s, {}, true, true}, u"Vornix_group_chat.pdf"_s,
                  u"Vornix Group Chat"_s, u"# Group Chat History"_s},
        NamesCase{"appBarUntitledChat", {u"o"_s, u"t"_s, {}, false, true}, u"Vornix_chat.pdf"_s,
                  u"Vornix Group Chat"_s, u"# Vornix Chat History"_s},
        NamesCase{"appBarTitled", {u"o"_s, u"t"_s, u" Trip: Accra "_s, true, true}, u"Vornix__trip_accra_.pdf"_s,
                  u" Trip: Accra "_s, u"#  Trip: Accra "_s}),
    [](const auto& info) { return std::string(info.param.name); });

struct CleanCase {
    const char* name;
    QString text;
    QString cleaned;
};

class CleanText : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanText, Cleaned) { EXPECT_EQ(chat_export::cleanText(GetParam().text), GetParam().cleaned); }

// The cleaning rules, case by case. Style blocks go with their contents, matched
// case-insensitively. Tags go and their text stays. A picture link goes only when it sits on one
// line. A bare < or > is kept. html-pdf and html-doc fences become plain text, with entities
// decoded and list items as bullets, set off by blank lines. Other code fences keep their inner
// lines and lose the fence markers.
INSTANTIATE_TEST_SUITE_P(
    Exports, CleanText,
    ::testing::Values(
        CleanCase{"plain", u"  Hello there \n"_s, u"Hello there"_s},
        CleanCase{"styleWithContent", u"<STYLE>p { color: red }</style>Kept"_s, u"Kept"_s},
        CleanCase{"tagsOnly", u"<div class=\"a\"><b>Bold</b> text</div>"_s, u"Bold text"_s},
        CleanCase{"htmlBlockOnly", u"<div><span></span></div>"_s, u""_s},
        CleanCase{"picture", u"See ![chart](https://x.test/c.png) here"_s, u"See  here"_s},
        CleanCase{"pictureNotAcrossLines", u"![a\nb](c)"_s, u"![a\nb](c)"_s},
        CleanCase{"lessThanIsText", u"1 < 2 and 3 > 2"_s, u"1 < 2 and 3 > 2"_s},
        // A document answer is printed as its text, never between its raw fences.
        CleanCase{"pdfDocument",
                  u"Here is your plan:\n```html-pdf\n<h1>Garden</h1><ul><li>Find a plot</li><li>Gather volunteers</li></ul>\n```\nEnjoy!"_s,
                  u"Here is your plan:\n\nGarden\n\n\u2022 Find a plot\n\u2022 Gather volunteers\n\nEnjoy!"_s},
        CleanCase{"wordDocument", u"```html-doc\n<p>A &amp; B</p>\n```"_s, u"A & B"_s},
        CleanCase{"codeKeepsItsLines", u"Run:\n```bash\nls <dir>\n```"_s, u"Run:\n\nls <dir>"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// A message whose raw text is blank gets no box. The "![only](p.png)" message still gets one even
// though cleaning empties it. Three boxes times two entries (the speaker, then the cleaned text)
// give the six body entries. So entry i belongs to box i / 2, and "model" is shown as "Vornix".
TEST(ConversationPdf, OneBoxPerMessageWithTextEvenWhenCleaningEmptiesIt) {
    const chat_export::Source source{u"o"_s, u"t"_s, u"Plan"_s, false, false};
    const QList<chat_export::Message> messages{
        {u"User"_s, u"Hi <b>there</b>"_s},
        {u"model"_s, u"   "_s},              // no text: no box
        {u"model"_s, u"![only](p.png)"_s},   // a box with its name and empty text
        {u"assistant"_s, u"Answer"_s},
    };
    const kit::pdf::Document d = chat_export::conversationPdf(source, messages);
    ASSERT_EQ(d.body.size(), 6);
    ASSERT_EQ(d.boxes.size(), 3);
    EXPECT_EQ(d.body[0].text, u"User"_s);
    EXPECT_EQ(d.body[1].text, u"Hi there"_s);
    EXPECT_EQ(d.body[2].text, u"Vornix"_s);
    EXPECT_EQ(d.body[3].text, u""_s);
    EXPECT_EQ(d.body[5].text, u"Answer"_s);
    for (int i = 0; i < d.body.size(); ++i) EXPECT_EQ(d.body[i].box, i / 2);
    // The user box and the model box get different backgrounds and name colours.
    EXPECT_EQ(d.boxes[0].background, QColor(0xF1F5F9));
    EXPECT_EQ(d.boxes[1].background, QColor(0xFFFFFF));
    EXPECT_EQ(d.body[0].style.colour, QColor(0x2563EB));
    EXPECT_EQ(d.body[2].style.colour, QColor(0x0F172A));
    // The footer's right text keeps both {page} and {pages} for the PDF writer to fill in.
    EXPECT_TRUE(d.footer.right.contains(u"{page}"_s) && d.footer.right.contains(u"{pages}"_s));

    // All empty: header and footer only.
    EXPECT_TRUE(chat_export::conversationPdf(source, {{u"User"_s, u""_s}, {u"model"_s, u" \n "_s}}).body.isEmpty());
}

// Docs Markdown puts each message with text under a "### **Speaker**" line. The text is copied
// raw, with tags and surrounding spaces kept. Messages with empty text are left out entirely.
TEST(DocsMarkdown, MessagesUnderTheirSpeakerUncleaned) {
    const chat_export::Source source{u"o"_s, u"t"_s, {}, false, false};
    const QString md = chat_export::docsMarkdown(
        source, {{u"User"_s, u"<b>Hi</b>"_s}, {u"model"_s, {}}, {u"model"_s, u"  Sure  "_s}});
    EXPECT_EQ(md, u"# Vornix Chat History\n\n### **User**\n\n<b>Hi</b>\n\n### **Vornix**\n\n  Sure  \n\n"_s);
    // If no message has text, the result is the heading and its blank line alone.
    EXPECT_EQ(chat_export::docsMarkdown(source, {{u"User"_s, {}}}), u"# Vornix Chat History\n\n"_s);
}

// ---- files --------------------------------------------------------------------------------------

struct SizeCase {
    const char* name;
    QVariant value;
    QString text;
};

class SizeText : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeText, Formatted) { EXPECT_EQ(chat_files::formatSize(GetParam().value), GetParam().text); }

// Sizes below 1024 print as bytes, sizes below 1048576 as KB with one decimal, and larger ones as
// MB. So 1048575 prints as "1024.0 KB". Text is sized by its length. A fractional or whole double,
// a missing value and a bool all fall back to "12 KB", while a plain int is accepted.
INSTANTIATE_TEST_SUITE_P(
    Files, SizeText,
    ::testing::Values(SizeCase{"bytes", QVariant(qint64(1023)), u"1023 B"_s},
                      SizeCase{"kilobytes", QVariant(1536), u"1.5 KB"_s},
                      SizeCase{"justUnderAMegabyte", QVariant(1048575), u"1024.0 KB"_s},
                      SizeCase{"megabytes", QVariant(qint64(3 * 1048576)), u"3.0 MB"_s},
                      SizeCase{"textByLength", QVariant(u"abcd"_s), u"4 B"_s},
                      SizeCase{"fraction", QVariant(1536.5), u"12 KB"_s},
                      SizeCase{"wholeDouble", QVariant(2048.0), u"12 KB"_s},
                      SizeCase{"missing", QVariant(), u"12 KB"_s},
                      SizeCase{"flag", QVariant(true), u"12 KB"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Wraps a body in a Markdown code fence tagged with the given language, the form collectFiles
// looks for in message text.
QString fence(const QString& language, const QString& body) { return u"```"_s + language + u"\n"_s + body + u"\n```"_s; }

// Turns a file list into "TYPE name" strings so that a whole list can be compared in one
// assertion.
QStringList describe(const QList<chat_files::FileItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.type + u' ' + i.name;
    return out;
}

struct CollectCase {
    const char* name;
    QList<chat_files::StoredMessage> messages;
    QStringList generated;   // "TYPE name"
    QStringList uploaded;
};

class CollectFiles : public ::testing::TestWithParam<CollectCase> {};

TEST_P(CollectFiles, Listed) {
    // The title "Trip  plan\tnow" has a double space and a tab, and each run of blanks becomes one
    // underscore in generated names, giving "Trip_plan_now".
    const chat_files::Files files = chat_files::collectFiles(GetParam().messages, u"Trip  plan\tnow"_s);
    EXPECT_EQ(describe(files.generated), GetParam().generated);
    EXPECT_EQ(describe(files.uploaded), GetParam().uploaded);
}

QVariantMap upload(const QString& name, const QString& url) { return {{u"name"_s, name}, {u"url"_s, url}}; }

// The rules shown by the cases. A picture is named "Vornix_" plus the first eight characters of
// the message id plus the title. Video is recognised by the isVideo flag or a lower-case ".mp4"
// ending, so ".MP4" is treated as a picture. Fence words match whole and in any case. Missing
// titles take defaults. Uploads are listed once per URL, typed by their last extension or FILE.
// Entries that are not maps are skipped, an entry with no name becomes "Attachment", and a "files"
// value that is not a list is ignored.
INSTANTIATE_TEST_SUITE_P(
    Files, CollectFiles,
    ::testing::Values(
        CollectCase{"pictureAndPdfBlock",
                    {{u"abcdefghijk"_s,
                      {{u"generatedImage"_s, u"https://x.test/p.png"_s},
                       {u"text"_s, QString(u"Here:\n"_s + fence(u"html-pdf"_s, u"<h1>Report</h1><p>x</p>"_s))}}}},
                    {u"PNG Vornix_abcdefgh_Trip_plan_now"_s, u"PDF Report"_s},
                    {}},
        CollectCase{"videoByFlagOrEnding",
                    {{u"m1"_s, {{u"generatedVideo"_s, u"https://x.test/v"_s}, {u"isVideo"_s, true}}},
                     {u"m2"_s, {{u"mediaUrl"_s, u"https://x.test/v.mp4"_s}}},
                     {u"m3"_s, {{u"mediaUrl"_s, u"https://x.test/v.MP4"_s}}}},
                    {u"MP4 Vornix_m1_Trip_plan_now"_s, u"MP4 Vornix_m2_Trip_plan_now"_s, u"PNG Vornix_m3_Trip_plan_now"_s},
                    {}},
        CollectCase{"capitalsAndBoldHeading",
                    {{u"m"_s, {{u"text"_s, fence(u"PDF"_s, u"<H1>The <b>Big</b> Plan</H1>"_s)}}}},
                    {u"PDF The Big Plan"_s},
                    {}},
        CollectCase{"slideTitleAndDefaults",
                    {{u"m"_s,
                      {{u"text"_s, QString(fence(u"json-slides"_s, u"{\"title\": \"Plan\", \"slides\": []}"_s) +
                                               fence(u"xlsx"_s, u"a,b"_s) + fence(u"scss"_s, u"a{}"_s) +
                                               fence(u"html-svg"_s, u"<svg/>"_s) + fence(u"html-docx"_s, u"<p>x</p>"_s))}}}},
                    {u"PPTX Plan"_s, u"XLSX Spreadsheet"_s, u"CSS Stylesheet"_s, u"SVG SVG Design"_s,
                     u"DOCX Word Document"_s},
                    {}},
        CollectCase{"fenceWordMustEnd",
                    {{u"m"_s,
                      {{u"text"_s, QString(fence(u"docker"_s, u"FROM debian"_s) + fence(u"pdfx"_s, u"x"_s) +
                                               fence(u"csv2"_s, u"x"_s) + fence(u"python"_s, u"print()"_s))}}}},
                    {},
                    {}},
        CollectCase{"uploadsOnceByUrlWithTypes",
                    {{u"m1"_s, {{u"files"_s, QVariantList{upload(u"plan.final.PDF"_s, u"https://x.test/1"_s),
                                                          upload(u"README"_s, u"https://x.test/2"_s)}}}},
                     {u"m2"_s, {{u"files"_s, QVariantList{upload(u"again.pdf"_s, u"https://x.test/1"_s),
                                                          QVariant(u"not a map"_s),
                                                          QVariantMap{{u"url"_s, u"https://x.test/3"_s}}}}}},
                     {u"m3"_s, {{u"files"_s, u"not a list"_s}}}},
                    {},
                    {u"PDF plan.final.PDF"_s, u"FILE README"_s, u"FILE Attachment"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollectFiles, SizesAndContent) {
    const QString url = u"https://x.test/abc"_s;
    const chat_files::Files files = chat_files::collectFiles(
        {{u"m"_s,
          {{u"text"_s, fence(u"css"_s, u"  body { color: red; }  "_s)},
           {u"files"_s, QVariantList{QVariantMap{{u"name"_s, u"a.txt"_s}, {u"url"_s, url}},
                                    QVariantMap{{u"name"_s, u"b.txt"_s}, {u"url"_s, u"u2"_s}, {u"size"_s, 1536}},
                                    QVariantMap{{u"name"_s, u"c.txt"_s}, {u"url"_s, u"u3"_s}, {u"size"_s, 10.5}}}}}}},
        u"t"_s);
    ASSERT_EQ(files.generated.size(), 1);
    // Block content is trimmed, so the size is the 20 characters of "body { color: red; }". A
    // generated block has no URL.
    EXPECT_EQ(files.generated[0].content, u"body { color: red; }"_s);
    EXPECT_EQ(files.generated[0].size, u"20 B"_s);
    EXPECT_TRUE(files.generated[0].url.isEmpty());
    ASSERT_EQ(files.uploaded.size(), 3);
    // An upload with no size is sized by the length of its URL, 18 characters here, as formatSize
    // does for text. A size of 10.5 falls back to "12 KB".
    EXPECT_EQ(files.uploaded[0].size, u"%1 B"_s.arg(url.size()));
    EXPECT_EQ(files.uploaded[1].size, u"1.5 KB"_s);
    EXPECT_EQ(files.uploaded[2].size, u"12 KB"_s);
}

TEST(DocumentFile, EachTypeSavedInAFormThatOpens) {
    using chat_files::FileItem;
    // A spreadsheet: CSV with a byte-order mark.
    auto sheet = chat_files::documentFile({u"Q1 Sales"_s, {}, u"XLSX"_s, {}, u"| a | b |\n|---|---|\n| 1 | 2 |"_s});
    EXPECT_EQ(sheet.fileName, u"q1_sales.csv"_s);
    EXPECT_EQ(sheet.bytes, QByteArray("\xEF\xBB\xBF" "a,b\r\n1,2"));
    // A Word document: Office HTML with the short sheet and the escaped name as title, read back.
    auto word = chat_files::documentFile({u"R&D <Plan>"_s, {}, u"DOCX"_s, {}, u"<h1>R&amp;D</h1><p>Body</p>"_s});
    EXPECT_EQ(word.fileName, u"r_d_plan_.doc"_s);
    const QString html = QString::fromUtf8(word.bytes);
    QTextDocument read;
    read.setHtml(html);
    EXPECT_EQ(read.metaInformation(QTextDocument::DocumentTitle), u"R&D <Plan>"_s);
    EXPECT_TRUE(read.toPlainText().contains(u"Body"_s));
    EXPECT_TRUE(html.contains(u"urn:schemas-microsoft-com:office:word"_s));
    EXPECT_TRUE(html.contains(u"th { background-color: #F1F5F9"_s));
    EXPECT_FALSE(html.contains(u"h3 {"_s));
    EXPECT_FALSE(html.contains(u"blockquote"_s));
    // Its tables open in a word processor at full width with a grid: the body sets no margin (a
    // word processor squeezes every column to one letter by it) and each table carries its lines.
    auto table = chat_files::documentFile(
        {u"Costs"_s, {}, u"DOC"_s, {}, u"<table><tr><th>Item</th><th>Cost</th></tr><tr><td>A</td><td>1</td></tr></table>"_s});
    EXPECT_EQ(table.fileName, u"costs.doc"_s);
    const QString tableHtml = QString::fromUtf8(table.bytes);
    EXPECT_TRUE(tableHtml.contains(u"  body {\n    font-family: Calibri, 'Segoe UI', Arial, sans-serif;\n"
                                   "    font-size: 11pt;\n    line-height: 1.6;\n    color: #1E293B;\n  }\n"_s));
    EXPECT_FALSE(tableHtml.contains(u"margin: 40px"_s));
    EXPECT_TRUE(tableHtml.contains(u"<body>\n<table border='1' cellspacing='0' cellpadding='8' width='100%'><tr><th>Item"_s));
    // A PDF document is made into a PDF from its text, never saved as HTML under a .pdf name.
    auto pdf = chat_files::documentFile({u"Report"_s, {}, u"PDF"_s, {}, u"<p>Report</p><p>One &amp; two</p>"_s});
    EXPECT_TRUE(pdf.pdf);
    EXPECT_EQ(pdf.fileName, u"report.pdf"_s);
    EXPECT_EQ(pdf.pdfText, u"Report\n\nOne & two"_s);
    // A slide deck becomes its page; JSON that is no deck stays JSON.
    auto deck = chat_files::documentFile(
        {u"Plan"_s, {}, u"PPTX"_s, {}, u"{\"title\":\"Plan\",\"slides\":[{\"title\":\"<One>\",\"bullets\":[\"a\"]}]}"_s});
    EXPECT_EQ(deck.fileName, u"plan.html"_s);
    EXPECT_TRUE(QString::fromUtf8(deck.bytes).contains(u"&lt;One&gt;"_s));
    EXPECT_EQ(chat_files::documentFile({u"Plan"_s, {}, u"PPTX"_s, {}, u"{}"_s}).fileName, u"plan.json"_s);
    // Others as written.
    auto css = chat_files::documentFile({u"Site Style"_s, {}, u"CSS"_s, {}, u"a{}"_s});
    EXPECT_EQ(css.fileName, u"site_style.css"_s);
    EXPECT_EQ(css.bytes, QByteArray("a{}"));
}

// The icon is chosen by type name, and a lower-case "word" maps like DOCX. CSV shares the
// spreadsheet icon. Pictures and plain files get the generic one, and every path has the form
// ":/svgs/<icon>.svg".
TEST(FileIcons, ByType) {
    const QList<std::pair<QString, QString>> cases{
        {u"DOCX"_s, u"file_docx"_s}, {u"word"_s, u"file_docx"_s},  {u"PDF"_s, u"file_pdf"_s},
        {u"CSV"_s, u"file_xlsx"_s},  {u"SLIDE"_s, u"file_slide"_s}, {u"TS"_s, u"file_code"_s},
        {u"PNG"_s, u"file_generic"_s}, {u"FILE"_s, u"file_generic"_s},
    };
    for (const auto& [type, icon] : cases) EXPECT_EQ(chat_files::iconFor(type), u":/svgs/%1.svg"_s.arg(icon)) << type.toStdString();
}

}  // namespace
