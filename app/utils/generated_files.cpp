#include "utils/generated_files.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace generated_files {

namespace {

constexpr qsizetype kMaxSlug = 100;


QRegularExpression compile(const QString& pattern, QRegularExpression::PatternOptions options = {}) {
    QRegularExpression r(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
    r.optimize();
    return r;
}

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

bool validCodePoint(char32_t c) { return c > 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

const QRegularExpression& tagPattern() {
    static const QRegularExpression r = compile(u"<[^>]*>"_s);
    return r;
}

const QRegularExpression& h1Pattern() {
    static const QRegularExpression r = compile(uR"(<h1[^>]*>([\s\S]*?)<\/h1>)"_s, QRegularExpression::CaseInsensitiveOption);
    return r;
}

QString csvCell(QString cell) {
    cell.replace(u'"', u"\"\""_s);
    if (cell.contains(u',') || cell.contains(u'\n') || cell.contains(u'"')) return u'"' + cell + u'"';
    return cell;
}

}  // namespace

QString fileSlug(const QString& title, const QString& fallback) {
    static const QRegularExpression others = compile(u"[^a-z0-9]+"_s);
    QString slug = title.toLower();
    slug.replace(others, u"_"_s);
    if (slug.isEmpty()) return fallback;
    return slug.left(kMaxSlug);
}

QString decodeHtmlEntities(const QString& text) {
    if (!text.contains(u'&')) return text;
    static const QRegularExpression entity = compile(u"&(?:#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6})|([A-Za-z][A-Za-z0-9]{1,31}));"_s);
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(from, m.capturedStart(0) - from);
        from = m.capturedEnd(0);
        char32_t c = 0;
        bool known = false;
        if (m.hasCaptured(1)) {
            c = char32_t(m.capturedView(1).toUInt(&known));
        } else if (m.hasCaptured(2)) {
            c = char32_t(m.capturedView(2).toUInt(&known, 16));
        } else {
            const auto found = namedEntities().constFind(m.captured(3));
            known = found != namedEntities().constEnd();
            if (known) c = *found;
        }
        if (known && validCodePoint(c)) out += QString::fromUcs4(&c, 1);
        else out += m.capturedView(0);
    }
    out += QStringView(text).mid(from);
    return out;
}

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

QString htmlToText(const QString& html) {
    static const QRegularExpression style = compile(uR"(<style[\s\S]*?<\/style>)"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphEnd = compile(uR"(<\/p>)"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lineBreak = compile(uR"(<br\s*\/?>)"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag = compile(uR"(<\/?[a-zA-Z0-9]+[^>]*>)"_s);
    static const QRegularExpression manyBreaks = compile(u"\n{3,}"_s);
    QString text = html;
    text.remove(style);
    text.replace(paragraphEnd, u"\n\n"_s);
    text.replace(lineBreak, u"\n"_s);
    text.remove(tag);
    // Entities last: a decoded "<" is text, never read as a tag.
    text = decodeHtmlEntities(text);
    text.replace(manyBreaks, u"\n\n"_s);
    return text.trimmed();
}

std::optional<QString> h1Title(const QString& html) {
    const auto m = h1Pattern().match(html);
    if (!m.hasMatch()) return std::nullopt;
    return decodeHtmlEntities(m.captured(1).remove(tagPattern())).trimmed();
}

QString withoutOuterFence(const QString& body) {
    static const QRegularExpression opening = compile(u"^```[A-Za-z-]*\\n?"_s);
    QString out = body;
    out.remove(opening);
    if (out.endsWith(u"```"_s)) out.chop(3);
    return out.trimmed();
}

QString wordStyleRules() {
    return u"  body {\n"
           "    font-family: Calibri, 'Segoe UI', Arial, sans-serif;\n"
           "    font-size: 11pt;\n"
           "    line-height: 1.6;\n"
           "    color: #1E293B;\n"
           "    margin: 40px;\n"
           "  }\n"
           "  h1 { font-size: 20pt; color: #1E3A8A; margin-bottom: 12px; font-weight: bold; }\n"
           "  h2 { font-size: 15pt; color: #2563EB; margin-top: 20px; margin-bottom: 8px; font-weight: bold; }\n"
           "  h3 { font-size: 13pt; color: #0F172A; margin-top: 16px; margin-bottom: 6px; font-weight: 600; }\n"
           "  p { margin-bottom: 12px; }\n"
           "  table { border-collapse: collapse; width: 100%; margin: 16px 0; }\n"
           "  th, td { border: 1px solid #CBD5E1; padding: 8px 12px; text-align: left; }\n"
           "  th { background-color: #F1F5F9; font-weight: bold; color: #0F172A; }\n"
           "  ul, ol { margin: 8px 0 16px 24px; padding: 0; }\n"
           "  li { margin-bottom: 4px; }\n"
           "  blockquote { border-left: 4px solid #3B82F6; margin: 12px 0; padding: 8px 16px; background: #F8FAFC; "
           "color: #475569; }\n"
           "  code { font-family: Consolas, 'Courier New', monospace; background: #F1F5F9; padding: 2px 6px; "
           "border-radius: 4px; font-size: 10pt; }\n"
           "  pre { background: #0F172A; color: #F8FAFC; padding: 16px; border-radius: 8px; overflow-x: auto; "
           "font-family: Consolas, monospace; font-size: 10pt; }"_s;
}

QString officeHtml(const QString& title, const QString& bodyHtml, const QString& styleRules) {
    return u"<html xmlns:o='urn:schemas-microsoft-com:office:office' xmlns:w='urn:schemas-microsoft-com:office:word' "
           "xmlns='http://www.w3.org/TR/REC-html40'>\n<head>\n<meta charset='utf-8'>\n<title>"_s +
           escapeHtml(title) + u"</title>\n<style>\n"_s + styleRules + u"\n</style>\n</head>\n<body>\n"_s + bodyHtml +
           u"\n</body>\n</html>"_s;
}

QString _toCleanCsv(const QString& text) {
    const QString lower = text.toLower();
    if (lower.contains(u"<table"_s) || lower.contains(u"<tr"_s)) {
        static const QRegularExpression row = compile(uR"(<tr[^>]*>([\s\S]*?)<\/tr>)"_s, QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression cell =
            compile(uR"(<(?:td|th)[^>]*>([\s\S]*?)<\/(?:td|th)>)"_s, QRegularExpression::CaseInsensitiveOption);
        QStringList rows;
        auto rit = row.globalMatch(text);
        while (rit.hasNext()) {
            const QString inner = rit.next().captured(1);
            QStringList cells;
            auto cit = cell.globalMatch(inner);
            while (cit.hasNext())
                cells << csvCell(decodeHtmlEntities(cit.next().captured(1).remove(tagPattern())).trimmed());
            if (!cells.isEmpty()) rows << cells.join(u',');
        }
        if (!rows.isEmpty()) return rows.join(u"\r\n"_s);
    }
    if (text.contains(u'|') && text.contains(u'\n')) {
        static const QRegularExpression separator = compile(uR"(^\|?[\s\-:|]+\|?$)"_s);
        static const QRegularExpression outerPipes = compile(uR"(^\||\|$)"_s);
        QStringList rows;
        for (const QString& raw : text.split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || separator.match(line).hasMatch() || line.startsWith(u"```"_s) || !line.contains(u'|'))
                continue;
            QString inner = line;
            inner.remove(outerPipes);
            QStringList cells;
            for (const QString& c : inner.split(u'|')) cells << csvCell(c.trimmed());
            rows << cells.join(u',');
        }
        if (!rows.isEmpty()) return rows.join(u"\r\n"_s);
    }
    return withoutOuterFence(text);
}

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

QByteArray csvFileBytes(const QString& csv) { return (QChar(0xFEFF) + csv).toUtf8(); }

SheetPreview sheetPreview(const QString& csv) {
    static const QRegularExpression lineEnd = compile(u"\r?\n"_s);
    SheetPreview preview;
    for (const QString& raw : csv.split(lineEnd)) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        QStringList cells;
        if (line.contains(u',')) cells = line.split(u',');
        else if (line.contains(u'\t')) cells = line.split(u'\t');
        else continue;
        for (QString& c : cells) c = c.remove(u'"').trimmed();
        if (preview.header.isEmpty()) {
            preview.header = std::move(cells);
            continue;
        }
        cells.resize(preview.header.size());
        preview.rows << std::move(cells);
    }
    return preview;
}

}  // namespace generated_files
