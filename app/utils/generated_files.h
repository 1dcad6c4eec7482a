// Turning an answer's fenced blocks into files: file names, HTML to text, titles, the Word
// document, the CSV of a table. Free functions, shared by the answer cards and the files of a chat.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace generated_files {

// A file name stem from a title: lower case, every run of characters outside a-z and 0-9 made one
// "_", cut to 100 characters (a long title must not exceed the file-name limit); `fallback` only
// when nothing is left.
QString fileSlug(const QString& title, const QString& fallback);

// Named (&amp; &nbsp; &eacute; ...) and numeric (&#38; &#x26;) entities decoded in one pass, so an
// escaped entity such as "&amp;lt;" becomes "&lt;", never "<". Unknown entities stay as written.
QString decodeHtmlEntities(const QString& text);
// &, <, >, " escaped for HTML text and attribute values.
QString escapeHtml(const QString& text);

// The readable text of an HTML answer as the document shows it: styles dropped, paragraphs,
// headings and line breaks kept, each list item on its own line with its bullet ("• ") or number
// ("1. "), a table's cells on their row's line between " | ", other tags removed, entities decoded,
// at most one empty line in a row, trimmed.
QString htmlToText(const QString& html);

// The text of the first <h1> (tags removed, entities decoded, trimmed); none without an h1.
std::optional<QString> h1Title(const QString& html);

// A fenced block's body without a fence opening at its very start and backticks at its very end.
QString withoutOuterFence(const QString& body);

// Which style sheet a Word document carries: the answer cards' full one, or the shorter one of the
// files saved from a chat's files list (body, h1, h2, paragraphs and tables only).
enum class WordSheet { Full, Short };
// The style sheet of the Word documents, one rule a line, the body rule spread over lines. The body
// sets no margin: a word processor takes it for every table's and squeezes each column to a letter.
QString wordStyleRules(WordSheet sheet = WordSheet::Full);
// The HTML with a visible grid on every table that sets no border of its own: word processors
// draw a table's lines and cell room from these attributes and ignore the style sheet's.
QString withTableGrid(const QString& html);
// An HTML document with the Office namespaces that word processors open as a document (".doc").
// The title is escaped; `bodyHtml` goes in as it is, its tables given a grid (withTableGrid).
// Every Word document the app writes is made here, so all of them open the same way.
QString officeHtml(const QString& title, const QString& bodyHtml, WordSheet sheet = WordSheet::Full);

// A table as CSV (cells joined by ",", rows by CR LF), read from an HTML table, a Markdown pipe
// table or, failing both, the text itself.
QString _toCleanCsv(const QString& text);
// The title of a table text: its h1, a "#"/"Title:" line, "<first column> Spreadsheet" or
// "Spreadsheet (.xlsx)".
QString _extractTitle(const QString& text);
// The bytes of a CSV file: a UTF-8 byte-order mark (so spreadsheets read it as UTF-8), then the CSV.
QByteArray csvFileBytes(const QString& csv);

// The preview of a CSV as a spreadsheet reads the saved file: quoted cells keep their commas, line
// breaks and doubled quotes. A record is split at its commas, else at its tabs, else skipped. The
// first row is the header, the others are cut or padded to its width. No rows when no line could
// be split.
struct SheetPreview {
    QStringList header;
    QList<QStringList> rows;
    bool isEmpty() const { return header.isEmpty(); }
};
SheetPreview sheetPreview(const QString& csv);

}  // namespace generated_files
