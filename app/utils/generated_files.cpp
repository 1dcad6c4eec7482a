/*
 * Prepares the files the app generates from answers: slugs for file names, HTML entity decoding
 * and escaping, HTML reduced to readable text, and HTML documents with Office namespaces. It also
 * makes CSV from HTML or pipe tables, spreadsheet titles, CSV bytes, and a header-plus-rows
 * preview of a CSV text. htmlToText, h1Title and _toCleanCsv decode entities through
 * decodeHtmlEntities only after tags are gone. officeHtml combines escapeHtml, wordStyleRules and
 * withTableGrid. sheetPreview reads a CSV text with readRecord and recordHas. Regular expressions
 * are compiled once into function-local statics and reused.
 */
#include "utils/generated_files.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace generated_files {

namespace {

// Longest slug fileSlug returns, in UTF-16 units.
constexpr qsizetype kMaxSlug = 100;


// Every pattern gets Unicode properties, so \s, \w and \d match beyond ASCII, and is optimized at
// once because each is kept in a static and reused.
QRegularExpression compile(const QString& pattern, QRegularExpression::PatternOptions options = {}) {
    QRegularExpression r(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
    r.optimize();
    return r;
}

// Names are case-sensitive ("Auml" and "auml" are separate entries); a name not listed leaves its
// entity as written.
const QHash<QString, char32_t>& namedEntities() {
    static const QHash<QString, char32_t> table{
        {u"amp"_s, U'&'},       {u"lt"_s, U'<'},        {u"gt"_s, U'>'},        {u"quot"_s, U'"'},
        {u"apos"_s, U'\''},     {u"nbsp"_s, U' '},      {u"copy"_s, U'\u00A9'}, {u"reg"_s, U'\u00AE'},
        {u"trade"_s, U'\u2122'}, {u"hellip"_s, U'\u2026'}, {u"mdash"_s, U'\u2014'}, {u"ndash"_s, U'\u2013'},
        {u"lsquo"_s, U'\u2018'}, {u"rsquo"_s, U'\u2019'}, {u"ldquo"_s, U'\u201C'}, {u"rdquo"_s, U'\u201D'},
        {u"laquo"_s, U'\u00AB'}, {u"raquo"_s, U'\u00BB'}, {u"bull"_s, U'\u2022'}, {u"middot"_s, U'\u00B7'},
        {u"euro"_s, U'\u20AC'}, {u"pound"_s, U'\u00A3'}, {u"yen"_s, U'\u00A5'},  {u"cent"_s, U'\u00A2'},
        {u"deg"_s, U'\u00B0'},  {u"times"_s, U'\u00D7'}, {u"divide"_s, U'\u00F7'}, {u"plusmn"_s, U'\u00B1'},
        {u"sect"_s, U'\u00A7'}, {u"para"_s, U'\u00B6'},  {u"frac12"_s, U'\u00BD'}, {u"frac14"_s, U'\u00BC'},
        {u"frac34"_s, U'\u00BE'}, {u"iexcl"_s, U'\u00A1'}, {u"iquest"_s, U'\u00BF'}, {u"shy"_s, U'\u00AD'},
        {u"aacute"_s, U'\u00E1'}, {u"eacute"_s, U'\u00E9'}, {u"iacute"_s, U'\u00ED'}, {u"oacute"_s, U'\u00F3'},
        {u"uacute"_s, U'\u00FA'}, {u"agrave"_s, U'\u00E0'}, {u"egrave"_s, U'\u00E8'}, {u"ccedil"_s, U'\u00E7'},
        {u"ntilde"_s, U'\u00F1'}, {u"auml"_s, U'\u00E4'}, {u"ouml"_s, U'\u00F6'}, {u"uuml"_s, U'\u00FC'},
        {u"Auml"_s, U'\u00C4'}, {u"Ouml"_s, U'\u00D6'}, {u"Uuml"_s, U'\u00DC'}, {u"szlig"_s, U'\u00DF'},
        {u"Eacute"_s, U'\u00C9'}, {u"ecirc"_s, U'\u00EA'}, {u"acirc"_s, U'\u00E2'}, {u"ocirc"_s, U'\u00F4'},
        {u"larr"_s, U'\u2190'}, {u"rarr"_s, U'\u2192'}, {u"uarr"_s, U'\u2191'}, {u"darr"_s, U'\u2193'},
        {u"le"_s, U'\u2264'},   {u"ge"_s, U'\u2265'},   {u"ne"_s, U'\u2260'},   {u"check"_s, U'\u2713'},
    };
    return table;
}

// Rejects zero, the surrogate range and anything past the last Unicode code point, so a numeric
// entity never produces a lone surrogate.
bool validCodePoint(char32_t c) { return c > 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

const QRegularExpression& tagPattern() {
    static const QRegularExpression r = compile(u"<[^>]*>"_s);
    return r;
}

const QRegularExpression& h1Pattern() {
    // Non-greedy and across line breaks: only the first h1 element, up to its first closing tag.
    static const QRegularExpression r = compile(uR"(<h1[^>]*>([\s\S]*?)<\/h1>)"_s, QRegularExpression::CaseInsensitiveOption);
    return r;
}

// Quotes are doubled first, then the cell is wrapped when it holds a comma, line break or quote:
// say "hi", ok becomes "say ""hi"", ok".
QString csvCell(QString cell) {
    cell.replace(u'"', u"\"\""_s);
    if (cell.contains(u',') || cell.contains(u'\n') || cell.contains(u'"')) return u'"' + cell + u'"';
    return cell;
}

}  // namespace

// Lower-cases, then turns each run of characters outside a–z and 0–9 into one underscore: "Q3
// Report: Sales!" becomes "q3_report_sales_" and "Café" becomes "caf_". Any non-empty title yields
// at least "_", so the fallback is used only for an empty title.
QString fileSlug(const QString& title, const QString& fallback) {
    static const QRegularExpression others = compile(u"[^a-z0-9]+"_s);
    QString slug = title.toLower();
    slug.replace(others, u"_"_s);
    if (slug.isEmpty()) return fallback;
    return slug.left(kMaxSlug);
}

QString decodeHtmlEntities(const QString& text) {
    const qsizetype first = text.indexOf(u'&');
    if (first < 0) return text;
    // One pass, left to right: what an entity decodes to is never read again.
    QString out;
    out.reserve(text.size());
    // Everything before the first "&" is copied in one append.
    out.append(QStringView(text).left(first));
    const qsizetype n = text.size();
    qsizetype i = first;
    while (i < n) {
        const QChar c = text[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i + 1);
        char32_t decoded = 0;
        bool known = false;
        // A name needs one to 32 characters before the ";"; with no ";" at all semi is -1 and the
        // "&" stays literal.
        if (semi > i + 1 && semi - i <= 33) {
            const QStringView name = QStringView(text).mid(i + 1, semi - i - 1);
            if (name.startsWith(u'#')) {
                const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
                const QStringView digits = name.mid(hex ? 2 : 1);
                // At most 6 hex or 7 decimal digits and nothing else: "&#x41;" and "&#65;" both
                // give "A", while "&#x;" or "&#12a;" stay as written.
                bool allDigits = !digits.isEmpty() && digits.size() <= (hex ? 6 : 7);
                for (QChar d : digits) {
                    const char16_t u = d.unicode();
                    const bool digit = u >= u'0' && u <= u'9';
                    const bool hexLetter = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
                    allDigits = allDigits && (digit || (hex && hexLetter));
                }
                // known is set by toUInt only when the digits convert; values above the Unicode
                // range are then turned away by validCodePoint.
                if (allDigits) decoded = char32_t(digits.toUInt(&known, hex ? 16 : 10));
            } else {
                const auto found = namedEntities().constFind(name.toString());
                known = found != namedEntities().constEnd();
                if (known) decoded = *found;
            }
        }
        // A code point above U+FFFF is written as its surrogate pair.
        if (known && validCodePoint(decoded)) {
            if (QChar::requiresSurrogates(decoded)) {
                out.append(QChar(QChar::highSurrogate(decoded)));
                out.append(QChar(QChar::lowSurrogate(decoded)));
            } else {
                out.append(QChar(char16_t(decoded)));
            }
            // Scanning resumes after the ";", so "&amp;lt;" gives "&lt;", not "<".
            i = semi + 1;
        } else {
            // An unknown or invalid entity keeps its "&", and scanning resumes at the next
            // character, so the rest of the entity is copied as plain text.
            out.append(c);
            ++i;
        }
    }
    return out;
}

// Replaces &, <, > and the double quote with their entities and copies every other character; the
// reserve leaves room for roughly one entity per eight characters.
QString escapeHtml(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'&': out += u"&amp;"_s; break;
            case u'<': out += u"&lt;"_s; break;
            case u'>': out += u"&gt;"_s; break;
            case u'"': out += u"&quot;"_s; break;
            default: out += c;
        }
    }
    return out;
}

// Walks the tags in order, copying the text between them and reacting to each tag by its name;
// tags it does not name (b, span, a and so on) simply vanish. Example:
// "<ol><li>a</li><li>b</li></ol>" gives "1. a\n2. b".
QString htmlToText(const QString& html) {
    static const QRegularExpression style = compile(uR"(<style[\s\S]*?<\/style>)"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag = compile(uR"(<(\/?)([a-zA-Z0-9]+)[^>]*>)"_s);
    static const QRegularExpression heading = compile(u"^h[1-6]$"_s);
    static const QRegularExpression manyBreaks = compile(u"\n{3,}"_s);
    QString source = html;
    // Style blocks are removed before the walk so their CSS is never copied as text between tags.
    source.remove(style);
    // The text as the document shows it: paragraphs and headings apart, each list item on a line of
    // its own with its bullet or number, table cells on their row's line.
    QString out;
    // One entry per open list, innermost last, holding the number its next item gets.
    struct List {
        bool ordered;
        int next;
    };
    QList<List> lists;
    // True at the very start of the output or right after a line break.
    const auto atLineStart = [&out] { return out.isEmpty() || out.endsWith(u'\n'); };
    // Drops blanks and tabs before a break so no output line ends in white space.
    const auto trimLineEnd = [&out] {
        while (out.endsWith(u' ') || out.endsWith(u'\t')) out.chop(1);
    };
    // Breaks the line unless one has just begun, so consecutive block tags give one break, not
    // several.
    const auto newLine = [&] {
        trimLineEnd();
        if (!atLineStart()) out += u'\n';
    };
    qsizetype at = 0;
    for (auto it = tag.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QStringView between = QStringView(source).mid(at, m.capturedStart() - at);
        // Layout white space between tags ("</li>\n  <li>") is not text: none at a line's start, else
        // one blank at most.
        if (!between.trimmed().isEmpty()) out += between;
        else if (!atLineStart() && !between.isEmpty()) out += between.contains(u'\n') ? u" "_s : between.toString();
        at = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        // A br tag breaks even at a line start, so two in a row leave an empty line.
        if (name == u"br"_s) {
            trimLineEnd();
            out += u'\n';
        } else if (name == u"p"_s || name == u"blockquote"_s || heading.match(name).hasMatch()) {
            // A closing paragraph, quote or heading leaves a blank line after it; an opening one
            // only ensures a fresh line.
            if (closing) {
                trimLineEnd();
                out += u"\n\n"_s;
            } else {
                newLine();
            }
        } else if (name == u"ul"_s || name == u"ol"_s) {
            // A closing list tag with no open list pops nothing.
            if (!closing) lists.append({name == u"ol"_s, 1});
            else if (!lists.isEmpty()) lists.removeLast();
            newLine();
            // Closing the outermost list adds a blank line after it; the end of a nested list only
            // breaks the line.
            if (closing && lists.isEmpty()) out += u'\n';
        } else if (name == u"li"_s) {
            newLine();
            // A closing li only ends the line and writes no marker.
            if (closing) continue;
            // Two spaces per nesting level below the outermost list: an item two lists deep starts
            // with two spaces.
            out += QString(2 * qMax(0, int(lists.size()) - 1), u' ');
            // Each ordered list counts its own items from 1; an item in an unordered list or
            // outside any list gets a bullet.
            if (!lists.isEmpty() && lists.last().ordered) out += QString::number(lists.last().next++) + u". "_s;
            else out += u"\u2022 "_s;
        } else if (name == u"tr"_s || name == u"div"_s || name == u"table"_s) {
            newLine();
        } else if ((name == u"td"_s || name == u"th"_s) && !closing && !atLineStart()) {
            trimLineEnd();
            out += u" | "_s;
        }
    }
    // Text after the last tag.
    out += QStringView(source).mid(at);
    // Entities last: a decoded "<" is text, never read as a tag.
    out = decodeHtmlEntities(out);
    // Runs of three or more line breaks shrink to one blank line.
    out.replace(manyBreaks, u"\n\n"_s);
    return out.trimmed();
}

// Tags inside the heading are removed before entities are decoded: "<h1>Q&amp;A <b>plan</b></h1>"
// gives "Q&A plan"; no h1 gives nullopt.
std::optional<QString> h1Title(const QString& html) {
    const auto m = h1Pattern().match(html);
    if (!m.hasMatch()) return std::nullopt;
    return decodeHtmlEntities(m.captured(1).remove(tagPattern())).trimmed();
}

// Removes one opening fence with an optional language tag at the very start and a closing fence at
// the very end: "```csv\na,b\n```" gives "a,b". A fence preceded by blanks is not removed.
QString withoutOuterFence(const QString& body) {
    static const QRegularExpression opening = compile(u"^```[A-Za-z-]*\\n?"_s);
    QString out = body;
    out.remove(opening);
    if (out.endsWith(u"```"_s)) out.chop(3);
    return out.trimmed();
}

// The Short sheet keeps the 7 rules marked inShort (body, h1, h2, p, table, th/td, th); any other
// sheet keeps all 13. The rules are joined by line breaks in table order.
QString wordStyleRules(WordSheet sheet) {
    struct Rule {
        QStringView text;
        bool inShort;
    };
    static constexpr Rule rules[] = {
        {u"  body {\n"
         u"    font-family: Calibri, 'Segoe UI', Arial, sans-serif;\n"
         u"    font-size: 11pt;\n"
         u"    line-height: 1.6;\n"
         u"    color: #1E293B;\n"
         u"  }",
         true},
        {u"  h1 { font-size: 20pt; color: #1E3A8A; margin-bottom: 12px; font-weight: bold; }", true},
        {u"  h2 { font-size: 15pt; color: #2563EB; margin-top: 20px; margin-bottom: 8px; font-weight: bold; }", true},
        {u"  h3 { font-size: 13pt; color: #0F172A; margin-top: 16px; margin-bottom: 6px; font-weight: 600; }", false},
        {u"  p { margin-bottom: 12px; }", true},
        {u"  table { border-collapse: collapse; width: 100%; margin: 16px 0; }", true},
        {u"  th, td { border: 1px solid #CBD5E1; padding: 8px 12px; text-align: left; }", true},
        {u"  th { background-color: #F1F5F9; font-weight: bold; color: #0F172A; }", true},
        {u"  ul, ol { margin: 8px 0 16px 24px; padding: 0; }", false},
        {u"  li { margin-bottom: 4px; }", false},
        {u"  blockquote { border-left: 4px solid #3B82F6; margin: 12px 0; padding: 8px 16px; background: #F8FAFC; "
         u"color: #475569; }",
         false},
        {u"  code { font-family: Consolas, 'Courier New', monospace; background: #F1F5F9; padding: 2px 6px; "
         u"border-radius: 4px; font-size: 10pt; }",
         false},
        {u"  pre { background: #0F172A; color: #F8FAFC; padding: 16px; border-radius: 8px; overflow-x: auto; "
         u"font-family: Consolas, monospace; font-size: 10pt; }",
         false},
    };
    QString out;
    for (const Rule& r : rules) {
        if (sheet == WordSheet::Short && !r.inShort) continue;
        if (!out.isEmpty()) out += u'\n';
        out += r.text;
    }
    return out;
}

// A table tag without a border attribute gets the grid attributes ahead of its own, while a tag
// that already names a border is left as written. Example: <table class="x"> becomes <table
// border='1' cellspacing='0' cellpadding='8' width='100%' class="x">. The name must be followed by
// white space or ">", so "<tables>" is not touched.
QString withTableGrid(const QString& html) {
    // "<table" followed by its attributes (quoted values may hold ">"), without regard to case.
    static const QRegularExpression table =
        compile(uR"(<table(\s(?:[^>"']|"[^"]*"|'[^']*')*)?>)"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression border = compile(uR"(\sborder\s*=)"_s, QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html.size() + 64);
    qsizetype done = 0;
    for (auto it = table.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(done, m.capturedStart() - done);
        const QString attributes = m.captured(1);
        out += attributes.contains(border)
                   ? m.captured(0)
                   : u"<table border='1' cellspacing='0' cellpadding='8' width='100%'"_s + attributes + u'>';
        done = m.capturedEnd();
    }
    out += QStringView(html).mid(done);
    return out;
}

// The title is escaped because it is plain text; the body is taken as HTML and only has its tables
// gridded. The Office and Word namespaces sit on the root element, and the sheet's style rules sit
// in the head.
QString officeHtml(const QString& title, const QString& bodyHtml, WordSheet sheet) {
    return u"<html xmlns:o='urn:schemas-microsoft-com:office:office' xmlns:w='urn:schemas-microsoft-com:office:word' "
           "xmlns='http://www.w3.org/TR/REC-html40'>\n<head>\n<meta charset='utf-8'>\n<title>"_s +
           escapeHtml(title) + u"</title>\n<style>\n"_s + wordStyleRules(sheet) + u"\n</style>\n</head>\n<body>\n"_s +
           withTableGrid(bodyHtml) + u"\n</body>\n</html>"_s;
}

// Tries HTML table rows first, then pipe-table lines, and falls back to the text without its outer
// code fence. Each table route is used only when it yields at least one row, and rows are joined
// with CRLF.
QString _toCleanCsv(const QString& text) {
    if (text.contains(u"<table"_s, Qt::CaseInsensitive) || text.contains(u"<tr"_s, Qt::CaseInsensitive)) {
        // "<tr[^>]*>([\s\S]*?)<\/tr>" and, inside, "<(?:td|th)[^>]*>([\s\S]*?)<\/(?:td|th)>", both without
        // regard to case, read by hand: a large table is read in one pass.
        const QStringView all(text);
        QStringList rows;
        qsizetype pos = 0;
        while (true) {
            // A row is the text between the end of an opening "<tr...>" tag and the next "</tr>";
            // an unclosed row ends the scan and keeps the rows already read.
            const qsizetype open = all.indexOf(u"<tr", pos, Qt::CaseInsensitive);
            if (open < 0) break;
            const qsizetype openEnd = all.indexOf(u'>', open + 3);
            if (openEnd < 0) break;
            const qsizetype close = all.indexOf(u"</tr>", openEnd + 1, Qt::CaseInsensitive);
            if (close < 0) break;
            const QStringView row = all.mid(openEnd + 1, close - openEnd - 1);
            pos = close + 5;
            QStringList cells;
            qsizetype c = 0;
            while (true) {
                qsizetype cellOpen = -1;
                // A cell starts at the first "<" followed by "t" and then "d" or "h" in any case,
                // so both "<td" and "<th" open cells.
                for (qsizetype k = row.indexOf(u'<', c); k >= 0 && k + 2 < row.size(); k = row.indexOf(u'<', k + 1)) {
                    const QChar t = row[k + 1], d = row[k + 2];
                    if ((t == u't' || t == u'T') && (d == u'd' || d == u'D' || d == u'h' || d == u'H')) {
                        cellOpen = k;
                        break;
                    }
                }
                if (cellOpen < 0) break;
                const qsizetype cellStart = row.indexOf(u'>', cellOpen + 3);
                if (cellStart < 0) break;
                qsizetype cellEnd = -1;
                // A cell ends at the first "</td>" or "</th>" in any case; a cell with no end
                // stops reading the row.
                for (qsizetype k = row.indexOf(u"</t", cellStart + 1, Qt::CaseInsensitive); k >= 0;
                     k = row.indexOf(u"</t", k + 1, Qt::CaseInsensitive)) {
                    if (k + 4 >= row.size()) break;
                    const QChar d = row[k + 3];
                    if ((d == u'd' || d == u'D' || d == u'h' || d == u'H') && row[k + 4] == u'>') {
                        cellEnd = k;
                        break;
                    }
                }
                if (cellEnd < 0) break;
                QString cellText = row.mid(cellStart + 1, cellEnd - cellStart - 1).toString();
                // Inner tags are removed before entities are decoded, so an encoded "&lt;" in a
                // cell stays text.
                if (cellText.contains(u'<')) cellText.remove(tagPattern());
                cells << csvCell(decodeHtmlEntities(cellText).trimmed());
                c = cellEnd + 5;
            }
            // Rows without any cell are skipped.
            if (!cells.isEmpty()) rows << cells.join(u',');
        }
        if (!rows.isEmpty()) return rows.join(u"\r\n"_s);
    }
    // Example: "| a | b |\n|---|---|\n| 1 | 2 |" gives "a,b\r\n1,2". Separator lines such as
    // "|---|:---:|", fence lines and lines without a pipe are skipped.
    if (text.contains(u'|') && text.contains(u'\n')) {
        static const QRegularExpression separator = compile(uR"(^\|?[\s\-:|]+\|?$)"_s);
        static const QRegularExpression outerPipes = compile(uR"(^\||\|$)"_s);
        QStringList rows;
        for (const QString& raw : text.split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || separator.match(line).hasMatch() || line.startsWith(u"```"_s) || !line.contains(u'|'))
                continue;
            QString inner = line;
            // Only one leading and one trailing pipe are removed before splitting, so "| a | b |"
            // gives the cells a and b.
            inner.remove(outerPipes);
            QStringList cells;
            for (const QString& c : inner.split(u'|')) cells << csvCell(c.trimmed());
            rows << cells.join(u',');
        }
        if (!rows.isEmpty()) return rows.join(u"\r\n"_s);
    }
    return withoutOuterFence(text);
}

// Tries an h1 first, then the first line starting with "#" or "Title" (colon optional), then a CSV
// header line: "Name,Age,City" gives "Name Spreadsheet". A first line of 60 characters or more, or
// a first field of two characters or fewer ("ID,Name"), falls through to the fixed title.
QString _extractTitle(const QString& text) {
    if (const auto h1 = h1Title(text)) return *h1;
    static const QRegularExpression titleLine =
        compile(uR"(^(?:#|Title:?)\s*(.+)$)"_s, QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    if (const auto m = titleLine.match(text); m.hasMatch()) return m.captured(1).trimmed();
    const QString first = text.trimmed().section(u'\n', 0, 0);
    if (first.contains(u',') && first.size() < 60) {
        const QString part = first.section(u',', 0, 0).trimmed();
        if (part.size() > 2) return part + u" Spreadsheet"_s;
    }
    return u"Spreadsheet (.xlsx)"_s;
}

// A byte order mark is put ahead of the text, so the UTF-8 bytes begin with EF BB BF.
QByteArray csvFileBytes(const QString& csv) { return (QChar(0xFEFF) + csv).toUtf8(); }

namespace {

// One record of a CSV text from `at`: its fields split at `separator` outside double quotes, quoted
// fields unquoted ("" inside them is one quote), line breaks inside quotes kept. `at` moves past the
// record's line end.
QStringList readRecord(const QString& csv, qsizetype& at, QChar separator) {
    QStringList fields;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field began with a quote
    for (; at < csv.size(); ++at) {
        const QChar c = csv[at];
        if (quoted) {
            if (c == u'"' && at + 1 < csv.size() && csv[at + 1] == u'"') {
                field += u'"';
                ++at;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only when nothing but blanks precedes it in the field; a
        // quote later in an unquoted field is kept as text.
        if (c == u'"' && field.trimmed().isEmpty() && !wasQuoted) {
            field.clear();
            quoted = wasQuoted = true;
        } else if (c == separator) {
            // Quoted fields keep their blanks; unquoted ones are trimmed.
            fields << (wasQuoted ? field : field.trimmed());
            field.clear();
            wasQuoted = false;
        } else if (c == u'\n') {
            // Steps past the line break here, because break skips the loop's own increment.
            ++at;
            break;
        } else if (c != u'\r') {
            if (!wasQuoted) field += c;  // text after a closing quote is dropped, as spreadsheets do
        }
    }
    // The last field is added even when empty, so "a," gives two fields and an empty record gives
    // one empty field.
    fields << (wasQuoted ? field : field.trimmed());
    return fields;
}

// Where the record starting at `at` ends, and whether it holds `c` outside quotes.
bool recordHas(const QString& csv, qsizetype at, QChar c) {
    // Each quote flips the quoted state, so a comma inside "a,b" does not count and a line break
    // inside quotes does not end the record.
    bool quoted = false;
    for (; at < csv.size(); ++at) {
        const QChar ch = csv[at];
        if (ch == u'"') quoted = !quoted;
        else if (!quoted && ch == u'\n') return false;
        else if (!quoted && ch == c) return true;
    }
    return false;
}

}  // namespace

// The first record holding a comma or tab becomes the header, and each later such record becomes a
// row; records with neither are skipped wherever they stand. Example:
// "Report\nName,Age\nAna,30,x\nBo" gives the header Name, Age and one row Ana, 30.
SheetPreview sheetPreview(const QString& csv) {
    SheetPreview preview;
    qsizetype at = 0;
    while (at < csv.size()) {
        // A record is split at its commas, else at its tabs; a record with neither is no table row.
        QChar separator;
        // Commas win over tabs, and the choice is made separately for each record.
        if (recordHas(csv, at, u',')) separator = u',';
        else if (recordHas(csv, at, u'\t')) separator = u'\t';
        if (separator.isNull()) {
            const qsizetype end = csv.indexOf(u'\n', at);
            at = end < 0 ? csv.size() : end + 1;
            continue;
        }
        QStringList cells = readRecord(csv, at, separator);
        // Trimmed again so quoted fields lose their blanks too.
        for (QString& c : cells) c = c.trimmed();
        if (preview.header.isEmpty()) {
            preview.header = std::move(cells);
            continue;
        }
        // Rows are fitted to the header: shorter ones get empty cells, and longer ones lose their
        // extra cells.
        cells.resize(preview.header.size());
        preview.rows << std::move(cells);
    }
    return preview;
}

}  // namespace generated_files
