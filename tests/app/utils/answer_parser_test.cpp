/*
 * Drives the answer parser with tables of named inputs and expected outputs. parseContent splits
 * an answer into text, code and document segments, typed by the fence tag, by the fenced body and
 * by words in the prose before it. A StreamingAnswer fed ever longer prefixes must end with
 * exactly the pieces of one finished parse. The text rewrites for math, email paragraphs, hashtags
 * and escaped line breaks, and the email check, each get their own case table.
 */
#include "utils/answer_parser.h"
#include "utils/streaming_answer.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable segment types in failure messages.
void PrintTo(SegmentType t, std::ostream* os) {
    // Indexed by the enumerator's value, so the order must follow SegmentType's declaration.
    static const char* names[] = {"text", "codeBlock", "slideDeck", "pdfDocument", "wordDocument", "excelDocument",
                                  "email"};
    *os << names[static_cast<int>(t)];
}

namespace {

// The language stays empty for prose segments and untagged fences.
ContentSegment seg(SegmentType t, const QString& content, const QString& lang = {}) { return {t, content, lang}; }

struct SegmentCase {
    const char* name;
    QString answer;
    ContentSegments expected;
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class ParseContent : public ::testing::TestWithParam<SegmentCase> {};

// Strings are compared as std::string so a mismatch prints readable text; the SCOPED_TRACE shows
// which segment differs.
TEST_P(ParseContent, SplitsAndTypes) {
    const auto& c = GetParam();
    const ContentSegments got = parseContent(c.answer);
    ASSERT_EQ(got.size(), c.expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type, c.expected[i].type);
        EXPECT_EQ(got[i].content.toStdString(), c.expected[i].content.toStdString());
        EXPECT_EQ(got[i].language.toStdString(), c.expected[i].language.toStdString());
    }
}

// A table body in an html fence makes the segment a sheet, unless the prose before it asks for a
// PDF.
const QString kTable = u"<table><tr><td>1</td></tr></table>\n"_s;

// Rules shown here. A fence must be closed, and an opener with more than a tag is prose. Blank
// text between fences is dropped. Code keeps its trailing newline, and the prose after a fence
// starts with "\n". Tags are lowercased: json-slides and pptx mean slides, csv and html-excel a
// sheet, html-docx and doc Word, html-pdf a PDF. A plain html body is a PDF unless the prose says
// Word, "doc" as a whole word or sheet, with "pdf" winning over Word; html without any tag is
// code. JSON counts as slides only as an object with a "slides" key.
INSTANTIATE_TEST_SUITE_P(
    Answers, ParseContent,
    ::testing::Values(
        SegmentCase{"empty", u""_s, {}},
        SegmentCase{"blanks_only", u"  \n "_s, {seg(SegmentType::text, u"  \n "_s)}},
        SegmentCase{"prose", u"Hello there"_s, {seg(SegmentType::text, u"Hello there"_s)}},
        SegmentCase{"email_prose", u"Subject: Plans\nTo: ann@example.org\nSee you"_s,
                    {seg(SegmentType::email, u"Subject: Plans\nTo: ann@example.org\nSee you"_s)}},
        SegmentCase{"subject_alone_is_text", u"Subject: Plans\nWe meet at noon."_s,
                    {seg(SegmentType::text, u"Subject: Plans\nWe meet at noon."_s)}},
        SegmentCase{"intro_code_outro", u"Here:\n```python\nprint(1)\n```\nDone."_s,
                    {seg(SegmentType::text, u"Here:\n"_s), seg(SegmentType::codeBlock, u"print(1)\n"_s, u"python"_s),
                     seg(SegmentType::text, u"\nDone."_s)}},
        SegmentCase{"unclosed_fence_streaming", u"Intro\n```js\nlet a = 1;"_s,
                    {seg(SegmentType::text, u"Intro\n```js\nlet a = 1;"_s)}},
        SegmentCase{"titled_fence_is_no_fence", u"```js title\nlet a;\n"_s,
                    {seg(SegmentType::text, u"```js title\nlet a;\n"_s)}},
        SegmentCase{"untagged_fence", u"```\nraw\n```"_s, {seg(SegmentType::codeBlock, u"raw\n"_s)}},
        SegmentCase{"blank_between_fences", u"```a\n1\n```  \n\n```b\n2\n```"_s,
                    {seg(SegmentType::codeBlock, u"1\n"_s, u"a"_s), seg(SegmentType::codeBlock, u"2\n"_s, u"b"_s)}},
        SegmentCase{"slides_tags", u"```json-slides\n{}\n```\n```PPTX\nx\n```"_s,
                    {seg(SegmentType::slideDeck, u"{}\n"_s, u"json-slides"_s),
                     seg(SegmentType::slideDeck, u"x\n"_s, u"pptx"_s)}},
        SegmentCase{"excel_tags", u"```csv\na,b\n```\n```html-excel\n<p>\n```"_s,
                    {seg(SegmentType::excelDocument, u"a,b\n"_s, u"csv"_s),
                     seg(SegmentType::excelDocument, u"<p>\n"_s, u"html-excel"_s)}},
        SegmentCase{"word_tags", u"```html-docx\n<p>\n```\n```doc\nx\n```"_s,
                    {seg(SegmentType::wordDocument, u"<p>\n"_s, u"html-docx"_s),
                     seg(SegmentType::wordDocument, u"x\n"_s, u"doc"_s)}},
        SegmentCase{"pdf_tag", u"```html-pdf\n<p>\n```"_s, {seg(SegmentType::pdfDocument, u"<p>\n"_s, u"html-pdf"_s)}},
        SegmentCase{"html_table_in_pdf_request", u"Make a PDF\n```HTML\n"_s + kTable + u"```"_s,
                    {seg(SegmentType::text, u"Make a PDF\n"_s), seg(SegmentType::pdfDocument, kTable, u"html"_s)}},
        SegmentCase{"html_in_word_request", u"Write it in Word\n```html\n<p>x</p>\n```"_s,
                    {seg(SegmentType::text, u"Write it in Word\n"_s),
                     seg(SegmentType::wordDocument, u"<p>x</p>\n"_s, u"html"_s)}},
        SegmentCase{"html_doc_word_boundary", u"A doc:\n```html\n<p>x</p>\n```"_s,
                    {seg(SegmentType::text, u"A doc:\n"_s), seg(SegmentType::wordDocument, u"<p>x</p>\n"_s, u"html"_s)}},
        SegmentCase{"html_docs_is_not_doc", u"Docs:\n```html\n<p>x</p>\n```"_s,
                    {seg(SegmentType::text, u"Docs:\n"_s), seg(SegmentType::pdfDocument, u"<p>x</p>\n"_s, u"html"_s)}},
        SegmentCase{"html_pdf_beats_word", u"pdf or word?\n```html\n<p>x</p>\n```"_s,
                    {seg(SegmentType::text, u"pdf or word?\n"_s),
                     seg(SegmentType::pdfDocument, u"<p>x</p>\n"_s, u"html"_s)}},
        SegmentCase{"html_table_is_sheet", u"```html\n"_s + kTable + u"```"_s,
                    {seg(SegmentType::excelDocument, kTable, u"html"_s)}},
        SegmentCase{"html_sheet_request", u"Your sheet:\n```html\n<p>x</p>\n```"_s,
                    {seg(SegmentType::text, u"Your sheet:\n"_s),
                     seg(SegmentType::excelDocument, u"<p>x</p>\n"_s, u"html"_s)}},
        SegmentCase{"html_sheer_request", u"Sheer data\n```html\n<P>x</P>\n```"_s,
                    {seg(SegmentType::text, u"Sheer data\n"_s),
                     seg(SegmentType::excelDocument, u"<P>x</P>\n"_s, u"html"_s)}},
        SegmentCase{"html_plain_is_pdf", u"```html\n<p>x</p>\n```"_s,
                    {seg(SegmentType::pdfDocument, u"<p>x</p>\n"_s, u"html"_s)}},
        SegmentCase{"html_without_tag_is_code", u"```html\n1 < 2 > 0\n```"_s,
                    {seg(SegmentType::codeBlock, u"1 < 2 > 0\n"_s, u"html"_s)}},
        SegmentCase{"json_slides_key", u"```JSON\n{\"slides\": null}\n```"_s,
                    {seg(SegmentType::slideDeck, u"{\"slides\": null}\n"_s, u"json"_s)}},
        SegmentCase{"json_other_values", u"```json\n[{\"slides\":1}]\n```\n```json\n42\n```\n```json\n{slides}\n```"_s,
                    {seg(SegmentType::codeBlock, u"[{\"slides\":1}]\n"_s, u"json"_s),
                     seg(SegmentType::codeBlock, u"42\n"_s, u"json"_s),
                     seg(SegmentType::codeBlock, u"{slides}\n"_s, u"json"_s)}},
        SegmentCase{"email_tag", u"```email\nSubject: Hi\n```"_s,
                    {seg(SegmentType::email, u"Subject: Hi\n"_s, u"email"_s)}},
        SegmentCase{"rest_reads_as_email", u"```js\nx\n```\nSubject: Hi\nDear Bo"_s,
                    {seg(SegmentType::codeBlock, u"x\n"_s, u"js"_s),
                     seg(SegmentType::email, u"\nSubject: Hi\nDear Bo"_s)}},
        SegmentCase{"text_between_fences_never_email", u"```a\n1\n```\nSubject: x\nTo: y\n```b\n2\n```"_s,
                    {seg(SegmentType::codeBlock, u"1\n"_s, u"a"_s), seg(SegmentType::text, u"\nSubject: x\nTo: y\n"_s),
                     seg(SegmentType::codeBlock, u"2\n"_s, u"b"_s)}},
        SegmentCase{"doc_grows_into_doctor", u"Ask your doctor.\n```html\n<h1>A</h1>\n```"_s,
                    {seg(SegmentType::text, u"Ask your doctor.\n"_s),
                     seg(SegmentType::pdfDocument, u"<h1>A</h1>\n"_s, u"html"_s)}},
        SegmentCase{"json_deck_after_prose", u"Your deck:\n```json\n{\"title\":\"T\",\"slides\":[{\"title\":\"A\"}]}\n```\nEnjoy"_s,
                    {seg(SegmentType::text, u"Your deck:\n"_s),
                     seg(SegmentType::slideDeck, u"{\"title\":\"T\",\"slides\":[{\"title\":\"A\"}]}\n"_s, u"json"_s),
                     seg(SegmentType::text, u"\nEnjoy"_s)}},
        SegmentCase{"json_deck_alone", u"```json\n{\"slides\":[{\"title\":\"A\",\"bullets\":[\"x\"]}]}\n```"_s,
                    {seg(SegmentType::slideDeck, u"{\"slides\":[{\"title\":\"A\",\"bullets\":[\"x\"]}]}\n"_s, u"json"_s)}},
        SegmentCase{"two_decks_and_code", u"A:\n```json\n{\"slides\":[]}\n```\nB:\n```js\nx\n```\nC:\n```json-slides\n{}\n```"_s,
                    {seg(SegmentType::text, u"A:\n"_s), seg(SegmentType::slideDeck, u"{\"slides\":[]}\n"_s, u"json"_s),
                     seg(SegmentType::text, u"\nB:\n"_s), seg(SegmentType::codeBlock, u"x\n"_s, u"js"_s),
                     seg(SegmentType::text, u"\nC:\n"_s), seg(SegmentType::slideDeck, u"{}\n"_s, u"json-slides"_s)}}));

// A live answer arrives in pieces of any size; once all of it is there, the streaming parser must
// show exactly what the finished parse of the same text shows.
TEST_P(ParseContent, StreamedInStepsEndsWithTheFinishedPieces) {
    // Tries step sizes 1, 2, 3 and 7. The last prefix always covers the whole text: for 10
    // characters with step 3, n is 3, 6, 9 and 12, and left(12) is everything. An empty answer
    // makes no streamed call at all and must match an empty finished parse.
    const QString& answer = GetParam().answer;
    StreamingAnswer finished;
    finished.setText(answer, false);
    for (int step : {1, 2, 3, 7}) {
        SCOPED_TRACE(step);
        StreamingAnswer streamed;
        // The streamed answer always gets the flag true and the finished one false.
        for (qsizetype n = step; n < answer.size() + step; n += step) streamed.setText(answer.left(n), true);
        const auto& got = streamed.pieces();
        ASSERT_EQ(got.size(), finished.pieces().size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].segment.type, finished.pieces()[i].segment.type);
            EXPECT_EQ(got[i].segment.content.toStdString(), finished.pieces()[i].segment.content.toStdString());
            EXPECT_EQ(got[i].segment.language.toStdString(), finished.pieces()[i].segment.language.toStdString());
            EXPECT_EQ(got[i].markdown.toStdString(), finished.pieces()[i].markdown.toStdString());
        }
    }
}

struct TextCase {
    const char* name;
    QString in;
    QString out;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class NormaliseMath : public ::testing::TestWithParam<TextCase> {};
// $$…$$ becomes \[…\] with the inside trimmed, before single dollars become \(…\). Escaped dollars
// stay. Dollars pair in order, so "$5 and $10" turns the first two into one formula. A bracket
// line standing alone and holding a backslash command becomes display math. Backticks around a
// command become inline math, while other backticks stay. Literal \n breaks become newlines
// without touching commands like \nabla.
TEST_P(NormaliseMath, Rewrites) {
    EXPECT_EQ(normaliseMath(GetParam().in).toStdString(), GetParam().out.toStdString());
}
INSTANTIATE_TEST_SUITE_P(
    Steps, NormaliseMath,
    ::testing::Values(TextCase{"empty", u""_s, u""_s},
                      TextCase{"double_dollars", u"So $$ a+b $$ holds"_s, uR"(So \[a+b\] holds)"_s},
                      TextCase{"double_before_single", u"$$x$$ and $y$"_s, uR"(\[x\] and \(y\))"_s},
                      TextCase{"single_dollars", u"Let $ x^2 $ be"_s, uR"(Let \(x^2\) be)"_s},
                      TextCase{"escaped_dollars_kept", uR"(from \$5 to \$6)"_s, uR"(from \$5 to \$6)"_s},
                      TextCase{"two_amounts_one_formula", u"It costs $5 and $10 now"_s, uR"(It costs \(5 and\)10 now)"_s},
                      TextCase{"bracket_line", u"Formula:\n[ \\frac{a}{b} ]\nEnd"_s, u"Formula:\n\\[\\frac{a}{b}\\]\nEnd"_s},
                      TextCase{"bracket_without_command", u"List:\n[1, 2]\nEnd"_s, u"List:\n[1, 2]\nEnd"_s},
                      TextCase{"bracket_inside_line", u"see [\\alpha] here"_s, u"see [\\alpha] here"_s},
                      TextCase{"backticked_command", u"Use `\\frac{a}{b}` here, not `x`"_s,
                               u"Use \\(\\frac{a}{b}\\) here, not `x`"_s},
                      TextCase{"escaped_breaks_in_prose", u"One\\nTwo\\\\nThree"_s, u"One\nTwo\nThree"_s},
                      TextCase{"tex_commands_keep_n", u"$\\nabla \\neq \\nu$"_s, u"\\(\\nabla \\neq \\nu\\)"_s},
                      TextCase{"email_paragraphs_applied", u"Subject: Hi\nDear Bo,\nThanks.\nBest regards,\nAl"_s,
                               u"Subject: Hi\n\nDear Bo,\n\nThanks.\n\nBest regards,\nAl"_s}));

class EmailParagraphs : public ::testing::TestWithParam<TextCase> {};
// Paragraph breaks are added only when a subject or greeting comes with a sign-off word; "Thanks,"
// is not one. Every line break becomes a blank line except the one before the name after the
// sign-off. A mail with a greeting but no subject also gains a leading "\n\n". The subject may be
// bold and in any case, and runs of breaks collapse to one blank line.
TEST_P(EmailParagraphs, Rewrites) {
    EXPECT_EQ(formatEmailParagraphs(GetParam().in).toStdString(), GetParam().out.toStdString());
}
INSTANTIATE_TEST_SUITE_P(
    Mails, EmailParagraphs,
    ::testing::Values(
        TextCase{"plain_text_unchanged", u"Done.\nNext step."_s, u"Done.\nNext step."_s},
        TextCase{"greeting_without_sign_off", u"Dear Bo,\nDone.\nNext."_s, u"Dear Bo,\nDone.\nNext."_s},
        TextCase{"thanks_is_no_sign_off_word", u"Hi Bo,\nDone.\nThanks,\nAl"_s, u"Hi Bo,\nDone.\nThanks,\nAl"_s},
        TextCase{"full_mail",
                 u"Subject: Hi\nDear Bob,\nThanks for the note.\nSee you.\nBest regards,\nAnn"_s,
                 u"Subject: Hi\n\nDear Bob,\n\nThanks for the note.\n\nSee you.\n\nBest regards,\nAnn"_s},
        TextCase{"greeting_and_sign_off", u"Hello Ann,\nGreat work.\nKind regards,\nBo"_s,
                 u"\n\nHello Ann,\n\nGreat work.\n\nKind regards,\nBo"_s},
        TextCase{"bold_subject_any_case", u"**SUBJECT:** Trip\nWe go.\n2 days."_s,
                 u"**SUBJECT:** Trip\n\nWe go.\n\n2 days."_s},
        TextCase{"runs_of_breaks_collapse", u"Subject: A\n\n\n\nB"_s, u"Subject: A\n\nB"_s}));

class Hashtags : public ::testing::TestWithParam<TextCase> {};
// A # at the start or after any blank, no-break space included, followed by letters, digits or
// underscores (accented letters too), becomes a link to "#hashtag-" plus the tag, and punctuation
// ends the tag. A # inside a word, a heading marker and a lone # stay unchanged.
TEST_P(Hashtags, Rewrites) { EXPECT_EQ(formatHashtags(GetParam().in).toStdString(), GetParam().out.toStdString()); }
INSTANTIATE_TEST_SUITE_P(
    Tags, Hashtags,
    ::testing::Values(TextCase{"start_of_text", u"#ai rocks"_s, u"[#ai](#hashtag-ai) rocks"_s},
                      TextCase{"after_blanks", u"I love #qt6 and\n#c_2"_s,
                               u"I love [#qt6](#hashtag-qt6) and\n[#c_2](#hashtag-c_2)"_s},
                      TextCase{"after_no_break_space", u"x\u00A0#tag"_s, u"x\u00A0[#tag](#hashtag-tag)"_s},
                      TextCase{"accented_letters", u"café #résumé!"_s, u"café [#résumé](#hashtag-résumé)!"_s},
                      TextCase{"inside_word", u"issue#12 and C#"_s, u"issue#12 and C#"_s},
                      TextCase{"heading_and_lone_hash", u"# Title\n# \n#"_s, u"# Title\n# \n#"_s}));

class Unescape : public ::testing::TestWithParam<TextCase> {};
// Literal \n and \\n become newlines only in prose. They stay inside closed fences, inline code,
// \(…\) and \[…\] math, dollar math and bracket lines. While streaming, an open fence or an open
// \[ also keeps them. A fence opener written with escaped breaks is itself unescaped.
TEST_P(Unescape, OnlyProse) {
    EXPECT_EQ(unescapeLineBreaks(GetParam().in).toStdString(), GetParam().out.toStdString());
}
INSTANTIATE_TEST_SUITE_P(
    Regions, Unescape,
    ::testing::Values(
        TextCase{"prose", u"a\\nb\\\\nc"_s, u"a\nb\nc"_s},
        TextCase{"fenced_code_kept", u"Run:\\n```c\nprintf(\"x\\n\");\n```\\nok"_s,
                 u"Run:\n```c\nprintf(\"x\\n\");\n```\nok"_s},
        TextCase{"escaped_fence_opener_unescaped", u"```c\\nint x;\\n```"_s, u"```c\nint x;\n```"_s},
        TextCase{"open_fence_while_streaming", u"```py\nprint('\\n')"_s, u"```py\nprint('\\n')"_s},
        TextCase{"inline_code_kept", u"`\\n` ends\\na line"_s, u"`\\n` ends\na line"_s},
        TextCase{"tex_delimiters_kept", u"\\(\\nabla f \\neq 0\\)\\n\\[\\nu\\]"_s, u"\\(\\nabla f \\neq 0\\)\n\\[\\nu\\]"_s},
        TextCase{"open_tex_while_streaming", u"so \\[\\nabla"_s, u"so \\[\\nabla"_s},
        TextCase{"dollar_math_kept", u"$\\neg p$ and\\nmore $$\\not$$"_s, u"$\\neg p$ and\nmore $$\\not$$"_s},
        TextCase{"bracket_line_kept", u"[ \\nabla \\cdot E ]\\nnext"_s, u"[ \\nabla \\cdot E ]\nnext"_s}));

struct EmailCase {
    QString text;
    bool isEmail;
};
class EmailHeuristic : public ::testing::TestWithParam<EmailCase> {};
// A subject line with another header or a sign-off counts in any case. A greeting and sign-off
// without a subject do not, and neither does "Subject line:".
TEST_P(EmailHeuristic, Decides) { EXPECT_EQ(isEmailHeuristic(GetParam().text), GetParam().isEmail); }
INSTANTIATE_TEST_SUITE_P(Texts, EmailHeuristic,
                         ::testing::Values(EmailCase{u"Subject: x\nTo: y"_s, true},
                                           EmailCase{u"SUBJECT: X\nBEST REGARDS"_s, true},
                                           EmailCase{u"subject: hi there"_s, true},
                                           EmailCase{u"Subject: hi"_s, false},
                                           EmailCase{u"Dear Bo,\nSincerely"_s, false},
                                           EmailCase{u"Subject line: warm regards"_s, false}));

}  // namespace
