/*
 * Builds render blocks from Markdown source. protect() first swaps each \( \) or \[ \] formula
 * outside code for one private-use code point, so the parser leaves its TeX alone, and records how
 * far each swap shifted positions. The cmark-gfm libraries are opened on first use; when they
 * cannot be, the whole text becomes one plain paragraph. Converter then walks the parser's node
 * tree, turning block nodes into MarkdownBlocks and inline nodes into TextFlow text, with
 * placeholders turned back into formulas or their written source. Each top-level node's blocks are
 * tagged with the source offset of its first line.
 */
#include "kit/markdown/markdown_builder.h"

#include "kit/system/shared_library.h"

#include <QDebug>
#include <QFontMetricsF>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cstring>
#include <mutex>

using namespace Qt::StringLiterals;

namespace kit {
namespace {

// Formula n becomes code point kMathBase + n; being above 0xFFFF it is stored as a surrogate pair,
// two UTF-16 units.
constexpr char32_t kMathBase = 0xF0000;   // supplementary private use: one code point per formula

struct MathSpan {
    QString tex;
    QString raw;   // as written, with delimiters
    bool display = false;
    // False when no closing delimiter was found; the rest of the source then went into raw and tex
    // stays empty.
    bool closed = true;
};

struct Replacement {
    qsizetype at;       // in the protected text
    qsizetype length;   // in the protected text (2 UTF-16 units)
    // The formula's length as written in the source, delimiters included.
    qsizetype originalLength;
};

// The source with every formula replaced by one private-use character.
struct Protected {
    QString text;
    std::vector<MathSpan> spans;
    std::vector<Replacement> replacements;

    // Maps a protected position back to the source by adding, for each replacement that starts
    // before pos, how much longer the written formula was than its placeholder. Replacements are
    // stored in ascending order, which lets the loop stop at the first one at or past pos.
    // Example: one replacement at 4 for a 6-unit formula gives toOriginal(10) = 10 + 4 = 14.
    qsizetype toOriginal(qsizetype pos) const {
        qsizetype delta = 0;
        for (const Replacement& r : replacements) {
            if (r.at >= pos) break;
            delta += r.originalLength - r.length;
        }
        return pos + delta;
    }
};

// True when the line starts with up to three spaces and then at least three backticks or tildes;
// it reports the fence character and run length. Four spaces push indent to 4 and return false.
bool isFenceLine(const QString& s, qsizetype lineStart, QChar* fenceChar, int* fenceLen) {
    qsizetype i = lineStart;
    int indent = 0;
    while (i < s.size() && s[i] == u' ' && indent < 4) ++i, ++indent;
    if (indent > 3 || i >= s.size()) return false;
    const QChar c = s[i];
    if (c != u'`' && c != u'~') return false;
    int n = 0;
    while (i < s.size() && s[i] == c) ++i, ++n;
    if (n < 3) return false;
    *fenceChar = c;
    *fenceLen = n;
    return true;
}

// Copies the source, replacing each \(...\) and \[...\] formula with a placeholder, while fenced
// code, backtick code spans and other backslash escapes are copied as written.
Protected protect(const QString& s) {
    Protected out;
    out.text.reserve(s.size());
    qsizetype i = 0;
    bool lineStart = true;
    QChar fenceChar;
    int fenceLen = 0;
    bool inFence = false;
    // The replacement is recorded at the output length before the two units are appended, so it
    // marks where the placeholder starts.
    auto addSpan = [&](MathSpan span, qsizetype originalLength) {
        const char32_t cp = kMathBase + char32_t(out.spans.size());
        out.replacements.push_back({out.text.size(), 2, originalLength});
        out.text += QChar(QChar::highSurrogate(cp));
        out.text += QChar(QChar::lowSurrogate(cp));
        out.spans.push_back(std::move(span));
    };
    while (i < s.size()) {
        // Fences are detected only at line starts; a closing fence needs the same character and a
        // run at least as long as the opener's, so ``` inside a ~~~~ block does not end it.
        if (lineStart) {
            QChar c;
            int n = 0;
            if (isFenceLine(s, i, &c, &n)) {
                if (!inFence) {
                    inFence = true, fenceChar = c, fenceLen = n;
                } else if (c == fenceChar && n >= fenceLen) {
                    inFence = false;
                }
            }
        }
        // Lines inside a fence, the opening fence line among them, are copied whole; the closing
        // line has already cleared inFence and goes through the normal scan.
        if (inFence) {
            const qsizetype nl = s.indexOf(u'\n', i);
            const qsizetype end = nl < 0 ? s.size() : nl + 1;
            out.text += QStringView(s).mid(i, end - i);
            i = end;
            lineStart = true;
            continue;
        }
        const QChar c = s[i];
        lineStart = false;
        if (c == u'\n') {
            out.text += c;
            ++i;
            lineStart = true;
            continue;
        }
        // A backtick run opens a code span only when a run of the same length follows before a
        // blank line, and the whole span is then copied untouched. Otherwise only the opening run
        // is copied and scanning resumes after it, so in ``a` neither run hides what follows.
        if (c == u'`') {
            qsizetype j = i;
            while (j < s.size() && s[j] == u'`') ++j;
            const qsizetype run = j - i;
            // Find the closing run of the same length, within the paragraph.
            qsizetype k = j;
            qsizetype close = -1;
            while (k < s.size()) {
                // Two newlines in a row end the search: a code span does not cross a paragraph
                // break.
                if (s[k] == u'\n' && k + 1 < s.size() && s[k + 1] == u'\n') break;
                if (s[k] == u'`') {
                    qsizetype e = k;
                    while (e < s.size() && s[e] == u'`') ++e;
                    if (e - k == run) {
                        close = e;
                        break;
                    }
                    k = e;
                } else {
                    ++k;
                }
            }
            const qsizetype end = close < 0 ? j : close;
            out.text += QStringView(s).mid(i, end - i);
            for (qsizetype x = i; x < end; ++x)
                if (s[x] == u'\n') lineStart = false;
            i = end;
            continue;
        }
        if (c == u'\\' && i + 1 < s.size()) {
            const QChar n = s[i + 1];
            // \( opens an inline formula and \[ a display one; the search for the closer starts
            // after the opener and may cross lines and paragraphs.
            if (n == u'(' || n == u'[') {
                const bool display = n == u'[';
                const QString closeTag = display ? u"\\]"_s : u"\\)"_s;
                const qsizetype close = s.indexOf(closeTag, i + 2);
                MathSpan span;
                span.display = display;
                // Without a closer, all the rest of the source becomes one unclosed span, so
                // nothing after it is scanned.
                if (close < 0) {
                    // Still arriving (or never closed): shown as written.
                    span.closed = false;
                    span.raw = s.mid(i);
                    addSpan(std::move(span), s.size() - i);
                    i = s.size();
                } else {
                    // Example: for \(x^2\) at i = 0, close is 5, tex is x^2 (from 2, length 3) and
                    // the original length is 7.
                    span.tex = s.mid(i + 2, close - i - 2);
                    span.raw = s.mid(i, close + 2 - i);
                    addSpan(std::move(span), close + 2 - i);
                    i = close + 2;
                }
                continue;
            }
            // Any other escape is copied as its two characters, so an escaped backtick or
            // backslash never starts a span or formula; an escaped newline still counts as a line
            // start.
            out.text += c;
            out.text += n;
            i += 2;
            if (n == u'\n') lineStart = true;
            continue;
        }
        out.text += c;
        ++i;
    }
    return out;
}

// The Markdown parser (cmark-gfm and its extensions) is opened when the first Markdown text is laid
// out, not loaded with the App at every start. The declarations come from its headers.
struct CmarkApi {
    decltype(&cmark_node_first_child) node_first_child = nullptr;
    decltype(&cmark_node_next) node_next = nullptr;
    decltype(&cmark_node_get_type_string) node_get_type_string = nullptr;
    decltype(&cmark_node_get_type) node_get_type = nullptr;
    decltype(&cmark_node_get_literal) node_get_literal = nullptr;
    decltype(&cmark_node_get_heading_level) node_get_heading_level = nullptr;
    decltype(&cmark_node_get_list_type) node_get_list_type = nullptr;
    decltype(&cmark_node_get_list_start) node_get_list_start = nullptr;
    decltype(&cmark_node_get_url) node_get_url = nullptr;
    decltype(&cmark_node_get_start_line) node_get_start_line = nullptr;
    decltype(&cmark_node_free) node_free = nullptr;
    decltype(&cmark_parser_new) parser_new = nullptr;
    decltype(&cmark_parser_free) parser_free = nullptr;
    decltype(&cmark_parser_feed) parser_feed = nullptr;
    decltype(&cmark_parser_finish) parser_finish = nullptr;
    decltype(&cmark_parser_attach_syntax_extension) parser_attach_syntax_extension = nullptr;
    decltype(&cmark_find_syntax_extension) find_syntax_extension = nullptr;
    decltype(&cmark_gfm_extensions_get_tasklist_item_checked) gfm_extensions_get_tasklist_item_checked = nullptr;
    decltype(&cmark_gfm_extensions_get_table_columns) gfm_extensions_get_table_columns = nullptr;
    decltype(&cmark_gfm_extensions_get_table_alignments) gfm_extensions_get_table_alignments = nullptr;
    decltype(&cmark_gfm_extensions_get_table_row_is_header) gfm_extensions_get_table_row_is_header = nullptr;
    decltype(&cmark_gfm_core_extensions_ensure_registered) gfm_core_extensions_ensure_registered = nullptr;
    // Set from both libraries' ok(); parse calls no other member unless it is true.
    bool ok = false;
};

// Opens the two libraries and resolves every function on the first call only; the function-local
// statics make that happen once, also across threads, and keep the libraries open for the process.
const CmarkApi& cm() {
    static const CmarkApi api = [] {
        static SharedLibrary core("libcmark-gfm.so.0.29.0.gfm.6");
        static SharedLibrary extensions("libcmark-gfm-extensions.so.0.29.0.gfm.6");
        CmarkApi a;
        core.resolve(a.node_first_child, "cmark_node_first_child");
        core.resolve(a.node_next, "cmark_node_next");
        core.resolve(a.node_get_type_string, "cmark_node_get_type_string");
        core.resolve(a.node_get_type, "cmark_node_get_type");
        core.resolve(a.node_get_literal, "cmark_node_get_literal");
        core.resolve(a.node_get_heading_level, "cmark_node_get_heading_level");
        core.resolve(a.node_get_list_type, "cmark_node_get_list_type");
        core.resolve(a.node_get_list_start, "cmark_node_get_list_start");
        core.resolve(a.node_get_url, "cmark_node_get_url");
        core.resolve(a.node_get_start_line, "cmark_node_get_start_line");
        core.resolve(a.node_free, "cmark_node_free");
        core.resolve(a.parser_new, "cmark_parser_new");
        core.resolve(a.parser_free, "cmark_parser_free");
        core.resolve(a.parser_feed, "cmark_parser_feed");
        core.resolve(a.parser_finish, "cmark_parser_finish");
        core.resolve(a.parser_attach_syntax_extension, "cmark_parser_attach_syntax_extension");
        core.resolve(a.find_syntax_extension, "cmark_find_syntax_extension");
        extensions.resolve(a.gfm_extensions_get_tasklist_item_checked, "cmark_gfm_extensions_get_tasklist_item_checked");
        extensions.resolve(a.gfm_extensions_get_table_columns, "cmark_gfm_extensions_get_table_columns");
        extensions.resolve(a.gfm_extensions_get_table_alignments, "cmark_gfm_extensions_get_table_alignments");
        extensions.resolve(a.gfm_extensions_get_table_row_is_header, "cmark_gfm_extensions_get_table_row_is_header");
        extensions.resolve(a.gfm_core_extensions_ensure_registered, "cmark_gfm_core_extensions_ensure_registered");
        a.ok = core.ok() && extensions.ok();
        // The warning is logged once, as this runs once; parse then falls back to one plain
        // paragraph.
        if (!a.ok) qWarning().noquote() << "Markdown is shown as plain text:" << core.error() << extensions.error();
        return a;
    }();
    return api;
}

// Registers the GFM extensions once per process, before parse looks them up by name.
void ensureExtensions() {
    static std::once_flag once;
    std::call_once(once, [] { cm().gfm_core_extensions_ensure_registered(); });
}

// A null literal gives an empty string; the literal is read as UTF-8.
QString literal(cmark_node* node) {
    const char* s = cm().node_get_literal(node);
    return s ? QString::fromUtf8(s) : QString();
}

// Extension node types (table, tasklist, strikethrough) are recognised by their type name; a null
// name never matches.
bool typeIs(cmark_node* node, const char* name) {
    const char* t = cm().node_get_type_string(node);
    return t && std::strcmp(t, name) == 0;
}

// Walks one parsed document in order, carrying the text direction from flow to flow and keeping
// m_flow on the TextFlow that inline nodes append to. It keeps references to the style and the
// Protected text, so both must outlive it.
class Converter {
public:
    Converter(const MarkdownStyle& style, const Protected& prot, bool rightToLeft)
        : m_style(style), m_prot(prot), m_rightToLeft(rightToLeft) {}

    // Decides a text flow's direction: its first letter, else the text before it.
    void direct(TextFlow& flow) {
        // A flow without a strong direction takes m_rightToLeft; one with it sets m_rightToLeft
        // for the flows that follow. Example: an English line, a line of digits, a Hebrew line:
        // the digits read left to right, and the Hebrew line turns later neutral flows right to
        // left.
        flow.finish();
        if (flow.hasStrongDirection) m_rightToLeft = flow.rightToLeft;
        else flow.rightToLeft = m_rightToLeft;
    }

    // The text as it stands, in one paragraph: what is shown when the parser cannot be opened.
    MarkdownBlock plainParagraph(const QString& text) {
        MarkdownBlock b;
        b.kind = MarkdownBlock::Kind::Paragraph;
        b.flow = newFlow(m_style.font);
        // Newlines become line separators, so the single paragraph keeps its line breaks.
        b.flow->append(QString(text).replace(u'\n', QChar::LineSeparator));
        direct(*b.flow);
        b.rightToLeft = b.flow->rightToLeft;
        return b;
    }

    void blocks(cmark_node* parent, std::vector<MarkdownBlock>& out, int listLevel) {
        for (cmark_node* n = cm().node_first_child(parent); n; n = cm().node_next(n)) block(n, out, listLevel);
    }

    // Appends zero or more blocks for one block node: a paragraph split by display formulas gives
    // several, a blank one none.
    void block(cmark_node* n, std::vector<MarkdownBlock>& out, int listLevel) {
        switch (cm().node_get_type(n)) {
        case CMARK_NODE_PARAGRAPH: paragraph(n, out, MarkdownBlock::Kind::Paragraph, m_style.font); return;
        case CMARK_NODE_HEADING: {
            const int level = cm().node_get_heading_level(n);
            QFont f = m_style.font;
            // Level 1 is 1.5 times the body size, 2 is 1.3, 3 is 1.15 and deeper levels stay at
            // body size; a 16 px body gives 24, 21 and 18 px. Levels up to 3 are bold, deeper ones
            // demibold.
            const qreal scale = level == 1 ? 1.5 : level == 2 ? 1.3 : level == 3 ? 1.15 : 1.0;
            f.setPixelSize(qRound(pixelSize(m_style.font) * scale));
            f.setWeight(level <= 3 ? QFont::Bold : QFont::DemiBold);
            // A heading split by display formulas gives several blocks, so every block it
            // produced, formulas included, gets the level.
            const size_t first = out.size();
            paragraph(n, out, MarkdownBlock::Kind::Heading, f);
            for (size_t i = first; i < out.size(); ++i) out[i].level = level;
            return;
        }
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK: {
            MarkdownBlock b;
            const bool isCode = cm().node_get_type(n) == CMARK_NODE_CODE_BLOCK;
            // An HTML block is shown as its raw text in a plain paragraph; only a real code block
            // uses the code font, wraps anywhere and is forced left to right.
            b.kind = isCode ? MarkdownBlock::Kind::Code : MarkdownBlock::Kind::Paragraph;
            b.flow = newFlow(isCode ? m_style.codeFont : m_style.font);
            // Formulas are put back as written, since code and HTML content is literal; the
            // trailing newline is dropped so no empty last line shows.
            QString code = restoreRaw(literal(n));
            if (code.endsWith(u'\n')) code.chop(1);
            b.flow->colour = isCode ? m_style.codeText : m_style.text;
            b.flow->wrapAnywhere = isCode;
            b.flow->lineHeight = isCode ? 1.35 : m_style.lineHeight;
            b.flow->append(code.replace(u'\n', QChar::LineSeparator));
            if (isCode) {
                b.flow->finish();
                b.flow->rightToLeft = false;   // code reads left to right
            } else {
                direct(*b.flow);
            }
            b.rightToLeft = b.flow->rightToLeft;
            out.push_back(std::move(b));
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK: {
            MarkdownBlock b;
            b.kind = MarkdownBlock::Kind::Rule;
            out.push_back(std::move(b));
            return;
        }
        case CMARK_NODE_BLOCK_QUOTE: {
            MarkdownBlock b;
            b.kind = MarkdownBlock::Kind::Quote;
            blocks(n, b.children, listLevel);
            // A quote, list or item takes the direction of its first child, and is left to right
            // when it has none.
            b.rightToLeft = !b.children.empty() && b.children.front().rightToLeft;
            out.push_back(std::move(b));
            return;
        }
        case CMARK_NODE_LIST: {
            MarkdownBlock b;
            b.kind = MarkdownBlock::Kind::List;
            b.ordered = cm().node_get_list_type(n) == CMARK_ORDERED_LIST;
            b.level = listLevel;
            // Items count up by one from the list's start number, so a list starting at 3 numbers
            // its items 3, 4, 5; bullet items are numbered too, with ordered false.
            int number = cm().node_get_list_start(n);
            for (cmark_node* item = cm().node_first_child(n); item; item = cm().node_next(item)) {
                MarkdownBlock it;
                it.kind = MarkdownBlock::Kind::Item;
                it.ordered = b.ordered;
                it.number = number++;
                it.level = listLevel;
                // Only tasklist items get checked (1 done, 0 open); other items keep -1.
                if (typeIs(item, "tasklist"))
                    it.checked = cm().gfm_extensions_get_tasklist_item_checked(item) ? 1 : 0;
                // An item's content is built one level deeper, so a list inside it gets level
                // listLevel + 1.
                blocks(item, it.children, listLevel + 1);
                it.rightToLeft = !it.children.empty() && it.children.front().rightToLeft;
                b.children.push_back(std::move(it));
            }
            b.rightToLeft = !b.children.empty() && b.children.front().rightToLeft;
            out.push_back(std::move(b));
            return;
        }
        default: break;
        }
        // Tables are checked after the switch because they are recognised by type name only.
        if (typeIs(n, "table")) {
            table(n, out);
            return;
        }
        // Anything else: its inline text as a paragraph.
        paragraph(n, out, MarkdownBlock::Kind::Paragraph, m_style.font);
    }

private:
    // A point size is converted at 96 pixels per inch, so 12 pt gives 16 px.
    static qreal pixelSize(const QFont& f) { return f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0; }

    std::unique_ptr<TextFlow> newFlow(const QFont& font) const {
        auto flow = std::make_unique<TextFlow>();
        flow->font = font;
        flow->colour = m_style.text;
        flow->lineHeight = m_style.lineHeight;
        return flow;
    }

    // Builds Table, Row and Cell blocks; each cell's inlines go straight into its own flow, with
    // display splitting off, so a \[ \] formula stays inline in the cell.
    void table(cmark_node* n, std::vector<MarkdownBlock>& out) {
        MarkdownBlock t;
        t.kind = MarkdownBlock::Kind::Table;
        const uint16_t cols = cm().gfm_extensions_get_table_columns(n);
        const uint8_t* aligns = cm().gfm_extensions_get_table_alignments(n);
        QFont headerFont = m_style.font;   // one font for all header cells: they share its glyph caches
        headerFont.setWeight(QFont::DemiBold);
        for (cmark_node* row = cm().node_first_child(n); row; row = cm().node_next(row)) {
            MarkdownBlock r;
            r.kind = MarkdownBlock::Kind::Row;
            r.header = cm().gfm_extensions_get_table_row_is_header(row);
            int c = 0;
            for (cmark_node* cell = cm().node_first_child(row); cell; cell = cm().node_next(cell), ++c) {
                MarkdownBlock cb;
                cb.kind = MarkdownBlock::Kind::Cell;
                // The alignment comes from the table's array by column index; a cell past the
                // column count, or a null array, gets 0.
                cb.align = (aligns && c < cols) ? char(aligns[c]) : 0;
                cb.flow = newFlow(r.header ? headerFont : m_style.font);
                m_flow = cb.flow.get();
                m_splitDisplay = nullptr;   // a cell keeps display formulas inline
                for (cmark_node* x = cm().node_first_child(cell); x; x = cm().node_next(x)) inlineNode(x, {});
                direct(*cb.flow);
                cb.rightToLeft = cb.flow->rightToLeft;
                r.children.push_back(std::move(cb));
            }
            t.children.push_back(std::move(r));
        }
        // The table takes the direction of its first row's first cell, left to right when there is
        // none.
        t.rightToLeft = !t.children.empty() && !t.children.front().children.empty() &&
                        t.children.front().children.front().rightToLeft;
        out.push_back(std::move(t));
    }

    // A paragraph's inlines; display formulas split it into blocks of their own.
    void paragraph(cmark_node* n, std::vector<MarkdownBlock>& out, MarkdownBlock::Kind kind, const QFont& font) {
        std::unique_ptr<TextFlow> flow = newFlow(font);
        // Ends the current flow: it becomes a block only if it holds non-blank text or an object,
        // so blank text around a display formula leaves no block. A fresh flow replaces it and
        // m_flow is repointed to it.
        auto flush = [&] {
            direct(*flow);
            if (!flow->text.trimmed().isEmpty() || !flow->objects.empty()) {
                MarkdownBlock b;
                b.kind = kind;
                b.rightToLeft = flow->rightToLeft;
                b.flow = std::move(flow);
                out.push_back(std::move(b));
            }
            flow = newFlow(font);
            m_flow = flow.get();
        };
        // A display formula ends the flow before it and becomes its own DisplayMath block, and
        // later inlines start a new flow. A formula that fails to lay out becomes a paragraph
        // holding its written source in the muted colour.
        std::function<void(const MathSpan&)> split = [&](const MathSpan& span) {
            flush();
            MarkdownBlock b;
            // Display formulas are sized from the body font times mathScale, also inside a
            // heading.
            b.formula = TexFormula::layout(span.tex, true, pixelSize(m_style.font) * m_style.mathScale);
            b.source = span.raw;
            if (b.formula.isValid()) {
                b.kind = MarkdownBlock::Kind::DisplayMath;
            } else {
                b.kind = MarkdownBlock::Kind::Paragraph;
                b.flow = newFlow(m_style.font);
                QTextCharFormat muted;
                muted.setForeground(m_style.muted);
                b.flow->append(span.raw, muted);
                b.flow->finish();
            }
            out.push_back(std::move(b));
        };
        m_flow = flow.get();
        // m_splitDisplay points at a local lambda, so it is cleared before this method returns;
        // formula() splits only while it is set.
        m_splitDisplay = &split;
        for (cmark_node* x = cm().node_first_child(n); x; x = cm().node_next(x)) inlineNode(x, {});
        m_splitDisplay = nullptr;
        flush();
        m_flow = nullptr;
    }

    void inlineNode(cmark_node* n, const QTextCharFormat& fmt) {
        switch (cm().node_get_type(n)) {
        case CMARK_NODE_TEXT: text(literal(n), fmt); return;
        // A soft break becomes a space and is dropped at a flow's start; a hard break is appended
        // directly, so it is kept even there.
        case CMARK_NODE_SOFTBREAK: put(u" "_s, fmt); return;
        case CMARK_NODE_LINEBREAK: m_flow->append(QString(QChar::LineSeparator), fmt); return;
        case CMARK_NODE_CODE: {
            QTextCharFormat f = fmt;
            // Only the properties the code font specifies are copied over fmt; properties it
            // leaves unset keep the values from fmt.
            f.setFont(m_style.codeFont, QTextCharFormat::FontPropertiesSpecifiedOnly);
            f.setFontFamilies(m_style.codeFont.families());
            f.setForeground(m_style.codeText);
            f.setBackground(m_style.codeBackground);
            // Code reads left to right also inside right-to-left text: isolated, so its punctuation
            // stays where it is written (the marks are invisible and left out of copies).
            m_flow->append(QChar(TextFlow::kIsolateLeftToRight) + restoreRaw(literal(n)) + QChar(TextFlow::kPopIsolate), f);
            return;
        }
        // Inline HTML is shown as its raw text, formulas in it as written.
        case CMARK_NODE_HTML_INLINE: m_flow->append(restoreRaw(literal(n)), fmt); return;
        case CMARK_NODE_EMPH: {
            QTextCharFormat f = fmt;
            f.setFontItalic(true);
            children(n, f);
            return;
        }
        case CMARK_NODE_STRONG: {
            QTextCharFormat f = fmt;
            f.setFontWeight(QFont::Bold);
            children(n, f);
            return;
        }
        case CMARK_NODE_LINK: {
            QTextCharFormat f = fmt;
            f.setForeground(m_style.link);
            f.setFontWeight(m_style.linkWeight);
            // The link is recorded only if all its text went into the flow that was current when
            // it began; a display formula inside it switches flows, and then no link is kept.
            const int start = m_flow->length();
            TextFlow* flow = m_flow;
            children(n, f);
            if (flow == m_flow && m_flow->length() > start) {
                // A null URL becomes an empty string.
                const char* url = cm().node_get_url(n);
                m_flow->links.push_back({start, m_flow->length() - start, QString::fromUtf8(url ? url : "")});
            }
            return;
        }
        case CMARK_NODE_IMAGE: {
            TextFlow::Object o;
            o.kind = TextFlow::Object::Kind::Picture;
            const char* url = cm().node_get_url(n);
            o.url = QString::fromUtf8(url ? url : "");
            // An image keeps its alt text, formulas as written, as source.
            o.source = plainText(n);
            m_flow->appendObject(std::move(o), fmt);
            return;
        }
        default: break;
        }
        if (typeIs(n, "strikethrough")) {
            QTextCharFormat f = fmt;
            f.setFontStrikeOut(true);
            children(n, f);
            return;
        }
        // Any other inline node contributes its children in the inherited format.
        children(n, fmt);
    }

    void children(cmark_node* n, const QTextCharFormat& fmt) {
        for (cmark_node* x = cm().node_first_child(n); x; x = cm().node_next(x)) inlineNode(x, fmt);
    }

    // Concatenates every descendant's literal, depth first, so text inside emphasis in alt text is
    // kept as plain characters.
    QString plainText(cmark_node* n) const {
        QString out;
        for (cmark_node* x = cm().node_first_child(n); x; x = cm().node_next(x)) {
            out += restoreRaw(literal(x));
            out += plainText(x);
        }
        return out;
    }

    // Appends text; a flow does not start with white space (after a display formula split it).
    void put(QString s, const QTextCharFormat& fmt) {
        // Leading white space is dropped only while the flow is empty, such as the space after a
        // display formula; text later in a flow keeps it.
        if (m_flow->length() == 0) {
            qsizetype i = 0;
            while (i < s.size() && s[i].isSpace()) ++i;
            s.remove(0, i);
        }
        m_flow->append(s, fmt);
    }

    // Text with formula placeholders turned into formulas (or their source).
    void text(const QString& s, const QTextCharFormat& fmt) {
        // Text before each placeholder goes through put and the placeholder becomes a formula.
        // Example: for a, placeholder, b (4 units), put(a) runs, then the formula; i moves past
        // the low surrogate to 2, from becomes 3, and the last put gets b.
        qsizetype from = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char32_t cp = spanAt(s, i);
            if (!cp) continue;
            put(s.mid(from, i - from), fmt);
            formula(m_prot.spans[cp - kMathBase], fmt);
            ++i;
            from = i + 1;
        }
        put(s.mid(from), fmt);
    }

    void formula(const MathSpan& span, const QTextCharFormat& fmt) {
        // An unclosed span is appended as written, in the current format.
        if (!span.closed) {
            m_flow->append(span.raw, fmt);   // still arriving: as written
            return;
        }
        if (span.display && m_splitDisplay) {
            (*m_splitDisplay)(span);
            return;
        }
        const QFont font = fmt.hasProperty(QTextFormat::FontPixelSize) ? fmt.font() : m_flow->font;
        TextFlow::Object o;
        // Inline formulas are sized from the flow's own font, a heading's included; one that fails
        // to lay out is shown as its written source in the muted colour.
        o.formula = TexFormula::layout(span.tex, false, pixelSize(m_flow->font) * m_style.mathScale);
        o.source = span.raw;
        if (!o.formula.isValid()) {
            QTextCharFormat muted = fmt;
            muted.setForeground(m_style.muted);
            m_flow->append(span.raw, muted);
            return;
        }
        (void)font;
        o.width = o.formula.width();
        o.ascent = o.formula.ascent();
        o.descent = o.formula.descent();
        m_flow->appendObject(std::move(o), fmt);
    }

    // Turns every placeholder back into its formula exactly as written, for text shown literally
    // (code, HTML, alt text).
    QString restoreRaw(const QString& s) const {
        QString out;
        out.reserve(s.size());
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (const char32_t cp = spanAt(s, i)) {
                out += m_prot.spans[cp - kMathBase].raw;
                ++i;
            } else {
                out += s[i];
            }
        }
        return out;
    }

    // Returns the placeholder's code point when a surrogate pair at i lies in kMathBase up to
    // kMathBase plus the span count, else 0; an emoji or a lone surrogate counts as ordinary text.
    char32_t spanAt(const QString& s, qsizetype i) const {
        if (i + 1 >= s.size() || !s[i].isHighSurrogate() || !s[i + 1].isLowSurrogate()) return 0;
        const char32_t cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
        if (cp < kMathBase || cp >= kMathBase + m_prot.spans.size()) return 0;
        return cp;
    }

    const MarkdownStyle& m_style;
    const Protected& m_prot;
    bool m_rightToLeft;   // the direction of the last lettered text so far
    TextFlow* m_flow = nullptr;
    // Non-null only while a paragraph or heading is converted; display formulas split the flow
    // only then.
    std::function<void(const MathSpan&)>* m_splitDisplay = nullptr;
};

}  // namespace

// Searches depth first from the last child backwards for the last flow with a strong direction,
// code blocks excluded; nullopt when none has one.
std::optional<bool> MarkdownBuilder::lastDirection(const MarkdownBlock& block) {
    for (auto it = block.children.rbegin(); it != block.children.rend(); ++it)
        if (std::optional<bool> d = lastDirection(*it)) return d;
    if (block.flow && block.kind != MarkdownBlock::Kind::Code && block.flow->hasStrongDirection) return block.flow->rightToLeft;
    return std::nullopt;
}

std::vector<MarkdownBuilder::TopBlock> MarkdownBuilder::parse(const QString& source, bool rightToLeft) const {
    if (!cm().ok) {
        // Without the parser, blank text gives no blocks and any other text becomes one paragraph
        // at offset 0.
        if (source.trimmed().isEmpty()) return {};
        // This Protected has no spans, so the plain paragraph turns no characters into formulas.
        const Protected plain{source, {}, {}};
        Converter conv(m_style, plain, rightToLeft);
        std::vector<TopBlock> out;
        out.push_back({0, conv.plainParagraph(source)});
        return out;
    }
    ensureExtensions();
    const Protected prot = protect(source);
    const QByteArray utf8 = prot.text.toUtf8();

    cmark_parser* parser = cm().parser_new(CMARK_OPT_DEFAULT);
    // Only the extensions found by name are attached; a missing one is skipped and its syntax
    // stays plain text.
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
        if (cmark_syntax_extension* ext = cm().find_syntax_extension(name))
            cm().parser_attach_syntax_extension(parser, ext);
    // The parser gets the protected text, so it never sees a formula's backslashes, underscores or
    // asterisks.
    cm().parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* doc = cm().parser_finish(parser);

    // Line starts of the protected text, to place each top-level block in the source.
    std::vector<qsizetype> lineStarts{0};
    for (qsizetype i = 0; i < prot.text.size(); ++i)
        if (prot.text[i] == u'\n') lineStarts.push_back(i + 1);

    std::vector<TopBlock> out;
    Converter conv(m_style, prot, rightToLeft);
    for (cmark_node* n = cm().node_first_child(doc); n; n = cm().node_next(n)) {
        const int line = std::clamp(cm().node_get_start_line(n), 1, int(lineStarts.size()));
        const qsizetype start = prot.toOriginal(lineStarts[size_t(line - 1)]);
        std::vector<MarkdownBlock> blocks;
        // One Converter serves all top-level nodes, so the direction carries over from block to
        // block; each node's blocks share its start offset.
        conv.block(n, blocks, 0);
        for (MarkdownBlock& b : blocks) out.push_back({start, std::move(b)});
    }
    // The tree is freed before the parser; the blocks hold QString copies of the text, not nodes.
    cm().node_free(doc);
    cm().parser_free(parser);
    return out;
}

}  // namespace kit
