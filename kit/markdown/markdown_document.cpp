/*
 * Keeps Markdown text as a list of chunks, each holding the top-level blocks that start at one
 * source offset along with its source slice, layout, and selectable units. setMarkdown finds the
 * first chunk the edit reaches and reparses from the chunk before it, keeping any later chunk
 * whose start and source come out unchanged. layout stacks the chunks vertically. Chunks that
 * begin above kExactExtent are laid out exactly, and those below it only get a height estimate,
 * which layoutRange or completeLayout later replaces once they are needed. Painting, hit testing,
 * selection and copying all work on the units built by layoutChunk, addressed as chunk, unit and
 * offset, so layout must run before them. m_dirtyFrom, shared between parsing and layout, marks
 * the first chunk whose layout is stale.
 */
#include "kit/markdown/markdown_document.h"

#include "kit/markdown/markdown_builder.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace kit {
namespace {

// A font set in points has no pixel size, so its point size is converted at 96 dpi; for example,
// 12 pt gives 16 px.
qreal pixelSize(const QFont& f) { return f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0; }

// Serves as the width for a table cell's first layout without a limit, and as the extent
// completeLayout passes to layoutRange.
constexpr qreal kUnbounded = 1e6;
// Ready pictures are scaled down to at most this height and to at most the layout width.
constexpr qreal kMaxPictureHeight = 360;
// Insets in pixels between a code block's or table cell's box and its text, and the left or right
// indent of quoted content.
constexpr qreal kCodePadX = 12, kCodePadY = 10, kCellPadX = 8, kCellPadY = 5, kQuoteIndent = 14;

// The selectable units of a block in reading order, with the table row of each cell.
void collectUnits(MarkdownBlock& b, const MarkdownBlock* row, std::vector<std::pair<MarkdownBlock*, const MarkdownBlock*>>& out) {
    // Only a block with a flow or a display formula becomes a unit. Only the direct children of a
    // Row receive that row, which is how separator later recognises cells of one table row.
    if (b.flow || b.kind == MarkdownBlock::Kind::DisplayMath) out.emplace_back(&b, row);
    for (MarkdownBlock& c : b.children) collectUnits(c, b.kind == MarkdownBlock::Kind::Row ? &b : nullptr, out);
}

// Counts picture objects in the block and all its descendants; parseFrom stores the sum per chunk,
// so picture work can skip chunks that have none.
int countPictures(const MarkdownBlock& b) {
    int n = 0;
    if (b.flow)
        for (const TextFlow::Object& o : b.flow->objects) n += o.kind == TextFlow::Object::Kind::Picture;
    for (const MarkdownBlock& c : b.children) n += countPictures(c);
    return n;
}

}  // namespace

MarkdownDocument::MarkdownDocument() : m_style(MarkdownStyle::light()) {}
MarkdownDocument::~MarkdownDocument() = default;

// Clearing m_text and m_chunks makes setMarkdown skip its early return and its shared-prefix
// reuse, so everything is rebuilt from chunk 0 with the new style. m_width of -1 forces the next
// layout to start from the top.
void MarkdownDocument::setStyle(const MarkdownStyle& style) {
    m_style = style;
    // Fonts and colours are baked into the parsed blocks: parse everything again.
    const QString text = m_text;
    m_text.clear();
    m_chunks.clear();
    m_pictureCount = 0;
    m_width = -1;
    setMarkdown(text);
}

// A chunk width of -1 never matches a real width, so the next layout redoes every chunk, either
// exactly or as an estimate.
void MarkdownDocument::invalidateLayout() {
    for (auto& c : m_chunks) c->width = -1;
    m_width = -1;
    m_dirtyFrom = 0;
}

// Only chunks that contain pictures are marked, and m_dirtyFrom drops to the first of them, so
// layout restarts there and updatePictures picks up the new sizes.
void MarkdownDocument::invalidatePictures() {
    if (m_pictureCount == 0) return;
    for (size_t i = 0; i < m_chunks.size(); ++i)
        if (m_chunks[i]->pictureCount > 0) {
            m_chunks[i]->width = -1;
            m_dirtyFrom = std::min(m_dirtyFrom, i);
        }
}

// Rectangles are in document coordinates: the object's rect in its flow, moved by the unit's
// origin in the chunk and by the chunk's y. Estimated chunks have an empty pictures list and add
// nothing, and empty rects are skipped.
std::vector<MarkdownDocument::PicturePlace> MarkdownDocument::picturePlaces() const {
    std::vector<PicturePlace> out;
    if (m_pictureCount == 0) return out;
    for (const auto& c : m_chunks)
        for (const PictureRef& ref : c->pictures) {
            const Unit& u = c->units[ref.unit];
            const QRectF r = u.flow->objectRect(ref.object);
            if (r.isEmpty()) continue;
            out.push_back({u.flow->objects[ref.object].url, r.translated(u.origin + QPointF(0, c->y))});
        }
    return out;
}

// Returns the index of the first chunk that was reparsed, or the chunk count when nothing changed.
// m_lastReparsed counts the chunks that had to be rebuilt.
int MarkdownDocument::setMarkdown(const QString& text) {
    m_lastReparsed = 0;
    // Equal text returns at once, except when there are no chunks for non-empty text, in which
    // case it still parses.
    if (text == m_text && !(m_chunks.empty() && !text.isEmpty())) return int(m_chunks.size());
    // Common prefix with the previous text.
    const qsizetype n = std::min(text.size(), m_text.size());
    qsizetype common = 0;
    const QChar* a = text.constData();
    const QChar* b = m_text.constData();
    constexpr qsizetype kBlock = 2048;
    while (common + kBlock <= n && std::memcmp(a + common, b + common, kBlock * sizeof(QChar)) == 0) common += kBlock;
    while (common < n && a[common] == b[common]) ++common;
    m_text = text;
    // Selection positions refer to chunk and unit indexes that may no longer exist, so the
    // selection is dropped.
    m_anchor = m_focus = {};

    // The first chunk that reaches the change; the one before it may be extended by it.
    int first = 0;
    // With no old chunks, or no shared prefix, parsing starts at chunk 0. Otherwise j is the first
    // chunk whose end reaches the first differing offset, and it defaults to the last chunk. For
    // example, with chunks at 0 (6 long) and 6 (8 long) and common = 10, j = 1 and first = 0.
    if (!m_chunks.empty() && common > 0) {
        int j = int(m_chunks.size()) - 1;
        for (int i = 0; i < int(m_chunks.size()); ++i) {
            const qsizetype end = m_chunks[size_t(i)]->start + m_chunks[size_t(i)]->source.size();
            if (end >= common) {
                j = i;
                break;
            }
        }
        // The chunk before the change is reparsed as well, because new text can change how that
        // chunk's block parses.
        first = std::max(0, j - 1);
    }
    parseFrom(first);
    // Layout must restart at the first reparsed chunk, since kept chunks after it may move.
    m_dirtyFrom = std::min(m_dirtyFrom, size_t(first));
    return first;
}

void MarkdownDocument::parseFrom(int index) {
    // Parsing begins at the start of chunk index, or at offset 0 when there are no chunks. Chunks
    // before index are kept untouched.
    const qsizetype start = index < int(m_chunks.size()) ? m_chunks[size_t(index)]->start : 0;
    if (index >= int(m_chunks.size())) index = int(m_chunks.size());
    const QString tail = m_text.mid(start);
    // The text before the change decides how a paragraph without letters after it reads.
    bool rightToLeft = false;
    // Walks back through earlier chunks, taking each chunk's last blocks first. The first
    // direction found wins, and the default is left to right.
    for (int i = index - 1; i >= 0; --i) {
        const std::vector<MarkdownBlock>& before = m_chunks[size_t(i)]->blocks;
        std::optional<bool> found;
        for (auto it = before.rbegin(); it != before.rend() && !found; ++it) found = MarkdownBuilder::lastDirection(*it);
        if (found) {
            rightToLeft = *found;
            break;
        }
    }
    MarkdownBuilder builder(m_style);
    // Block starts are relative to tail and become document offsets by adding start.
    std::vector<MarkdownBuilder::TopBlock> blocks = builder.parse(tail, rightToLeft);

    // Group blocks that come from one source block (a paragraph split by display formulas).
    std::vector<std::unique_ptr<Chunk>> fresh;
    // Only consecutive blocks that share a start are grouped into one chunk.
    for (auto& tb : blocks) {
        const qsizetype s = start + tb.start;
        if (fresh.empty() || fresh.back()->start != s) {
            auto c = std::make_unique<Chunk>();
            c->start = s;
            fresh.push_back(std::move(c));
        }
        fresh.back()->blocks.push_back(std::move(tb.block));
    }
    // Each source runs to the next chunk's start or to the end of the text, so trailing blank
    // lines belong to the chunk before them and the fresh sources cover the tail without gaps.
    for (size_t i = 0; i < fresh.size(); ++i) {
        const qsizetype end = i + 1 < fresh.size() ? fresh[i + 1]->start : m_text.size();
        fresh[i]->source = m_text.mid(fresh[i]->start, end - fresh[i]->start);
        for (const MarkdownBlock& b : fresh[i]->blocks) fresh[i]->pictureCount += countPictures(b);
    }
    // Keep old chunks (and their layout) that came out the same.
    std::vector<std::unique_ptr<Chunk>> old;
    // Replaced chunks take their pictures out of the total, and whichever chunk takes each slot
    // adds its own back in the loop below.
    for (size_t i = size_t(index); i < m_chunks.size(); ++i) {
        m_pictureCount -= m_chunks[i]->pictureCount;
        old.push_back(std::move(m_chunks[i]));
    }
    m_chunks.resize(size_t(index));
    for (size_t i = 0; i < fresh.size(); ++i) {
        // Reuse is by position: the old chunk in the same slot must have the same start and the
        // same source. Then it keeps its blocks, layout and units, and the fresh copy is dropped.
        // An edit that changes the text length shifts all later starts, so every chunk after it is
        // rebuilt.
        if (i < old.size() && old[i] && old[i]->start == fresh[i]->start && old[i]->source == fresh[i]->source) {
            m_chunks.push_back(std::move(old[i]));
        } else {
            m_chunks.push_back(std::move(fresh[i]));
            ++m_lastReparsed;
        }
        m_pictureCount += m_chunks.back()->pictureCount;
    }
}

// Returns the total height. The width is at least 20 px. Chunks from m_dirtyFrom on are placed
// again. Near ones are laid out exactly when their width differs or they are only estimated, and
// far ones are re-estimated only when their width differs. A chunk already done at this width just
// moves to its new y.
qreal MarkdownDocument::layout(qreal width) {
    width = std::max<qreal>(width, 20);
    m_lastRelaid = 0;
    const qreal gap = m_style.paragraphSpacing * pixelSize(m_style.font);
    if (m_chunks.empty()) {
        m_width = width;
        return m_height = 0;
    }
    // A new width invalidates every chunk.
    if (!qFuzzyCompare(width, m_width)) m_dirtyFrom = 0;
    if (m_dirtyFrom >= m_chunks.size()) return m_height;   // nothing changed
    size_t from = std::min(m_dirtyFrom, m_chunks.size());
    // Restacking continues below the last chunk that stays in place.
    qreal y = from > 0 ? m_chunks[from - 1]->y + m_chunks[from - 1]->height : 0;
    for (size_t i = from; i < m_chunks.size(); ++i) {
        Chunk& c = *m_chunks[i];
        // A paragraph gap separates chunks, with none above the first.
        if (i) y += gap;
        const bool same = qFuzzyCompare(c.width, width);
        if (y < kExactExtent) {
            if (!same || c.estimated) {
                layoutChunk(c, width);
                ++m_lastRelaid;
            }
        } else if (!same) {
            estimateChunk(c, width);
        }
        c.y = y;
        y += c.height;
    }
    m_width = width;
    m_height = y;
    m_dirtyFrom = m_chunks.size();
    return y;
}

// Lays out, at the current width, the estimated chunks that overlap top to bottom, and restacks
// every chunk from y = 0. The overlap test uses each chunk's y after the chunks above it have
// grown. Returns whether the total height changed. It does nothing before the first layout call.
bool MarkdownDocument::layoutRange(qreal top, qreal bottom) {
    if (m_width < 0 || m_chunks.empty()) return false;
    const qreal gap = m_style.paragraphSpacing * pixelSize(m_style.font);
    // Chunks move as those above them find their real height: placed again from the top.
    qreal y = 0;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        Chunk& c = *m_chunks[i];
        if (i) y += gap;
        c.y = y;
        if (c.estimated && y <= bottom && y + c.height >= top) {
            layoutChunk(c, m_width);
            ++m_lastRelaid;
        }
        y += c.height;
    }
    const bool changed = y != m_height;
    m_height = y;
    return changed;
}

int MarkdownDocument::estimatedChunks() const {
    int n = 0;
    for (const auto& c : m_chunks) n += c->estimated;
    return n;
}

// Estimated chunks have no units, so text queries need every chunk laid out. The wide range covers
// all chunks, and const_cast lets const queries fill in that layout.
void MarkdownDocument::completeLayout() const {
    if (estimatedChunks() > 0) const_cast<MarkdownDocument*>(this)->layoutRange(-kUnbounded, kUnbounded * 1e3);
}

namespace {
// Lines of the source at the font's average advance, wrapped at the width. Close enough for a
// scroll bar; exact once laid out.
struct Estimate {
    // lines is the wrapped line count, longest is the longest line in characters, advance is the
    // average character width in pixels, and lineSpacing is the font's line spacing.
    qreal lines = 0, longest = 0, advance = 1, lineSpacing = 0;
};
// Each source line counts at least one line, plus one more for every perLine characters, with
// perLine = floor(width / advance) and at least 1. For example, at a width of 400 and an advance
// of 8, perLine is 50, so a 120-character line counts 3.
Estimate estimateLines(QStringView source, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    Estimate e;
    e.advance = std::max<qreal>(1, metrics.averageCharWidth());
    e.lineSpacing = metrics.lineSpacing();
    const qreal perLine = std::max<qreal>(1, std::floor(width / e.advance));
    for (const QStringView line : source.tokenize(u'\n')) {
        e.lines += std::max<qreal>(1, std::ceil(qreal(line.size()) / perLine));
        e.longest = std::max<qreal>(e.longest, qreal(line.size()));
    }
    return e;
}
}  // namespace

// Gives an estimate for text without a document: only lines times line spacing, with no block
// gaps, at a width of at least 20 like layout.
qreal MarkdownDocument::estimateHeight(QStringView source, const MarkdownStyle& style, qreal width) {
    const Estimate e = estimateLines(source, style.font, std::max<qreal>(width, 20));
    return e.lines * e.lineSpacing;
}

void MarkdownDocument::estimateChunk(Chunk& c, qreal width) const {
    const Estimate e = estimateLines(c.source, m_style.font, width);
    const qreal gap = m_style.paragraphSpacing * pixelSize(m_style.font);
    // Blocks are separated by a paragraph gap.
    c.height = e.lines * e.lineSpacing + qreal(std::max<size_t>(1, c.blocks.size()) - 1) * gap;
    c.naturalWidth = std::min(width, e.longest * e.advance);
    // Units and pictures are cleared and estimated is set, so hit testing, selection and pictures
    // treat this chunk as having no content until layoutChunk runs.
    c.units.clear();
    c.pictures.clear();
    c.width = width;
    c.estimated = true;
}

// Blocks are placed in chunk coordinates at x = 0, stacked with paragraph gaps. The units are then
// rebuilt in reading order, with the rects and text origins that paint and hitTest use.
void MarkdownDocument::layoutChunk(Chunk& c, qreal width) {
    const qreal gap = m_style.paragraphSpacing * pixelSize(m_style.font);
    qreal y = 0;
    c.naturalWidth = 0;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
        if (i) y += gap;
        y += layoutBlock(c.blocks[i], 0, y, width, c, false);
    }
    // Headings keep some air above them.
    if (!c.blocks.empty() && c.blocks.front().kind == MarkdownBlock::Kind::Heading && c.start > 0) {
        const qreal lift = 0.5 * pixelSize(m_style.font);
        for (MarkdownBlock& b : c.blocks) b.rect.translate(0, lift);
        y += lift;
    }
    c.height = y;
    c.width = width;
    c.estimated = false;
    c.units.clear();
    c.pictures.clear();
    std::vector<std::pair<MarkdownBlock*, const MarkdownBlock*>> blocks;
    for (MarkdownBlock& b : c.blocks) collectUnits(b, nullptr, blocks);
    for (auto [b, row] : blocks) {
        Unit u;
        u.flow = b->flow.get();
        // A unit without a flow is a display formula and is painted and copied through math.
        u.math = b->flow ? nullptr : b;
        u.row = row;
        if (c.pictureCount > 0 && u.flow)
            for (size_t o = 0; o < u.flow->objects.size(); ++o)
                if (u.flow->objects[o].kind == TextFlow::Object::Kind::Picture) c.pictures.push_back({c.units.size(), o});
        u.rect = b->rect;
        u.origin = b->rect.topLeft();
        // Code text starts inside the padding that layoutBlock added around the code box.
        if (b->kind == MarkdownBlock::Kind::Code) u.origin += QPointF(kCodePadX, kCodePadY);
        if (b->kind == MarkdownBlock::Kind::Cell) {
            u.origin += QPointF(kCellPadX, kCellPadY);
            // Centred and right-aligned columns move the cell's text within its box.
            const qreal room = std::max<qreal>(0, b->rect.width() - 2 * kCellPadX - b->flow->usedWidth());
            if (!b->flow->rightToLeft && b->align == 'c') u.origin.rx() += room / 2;
            if (!b->flow->rightToLeft && b->align == 'r') u.origin.rx() += room;
        }
        c.units.push_back(u);
    }
}

// The size comes from the m_pictureStates callback, or a default state when there is none. Pending
// pictures get a 50×50 placeholder and failed ones 40×40. Ready pictures fit within the width and
// 360 px and are never enlarged; for example, 1200×800 at a width of 600 becomes 540×360.
void MarkdownDocument::updatePictures(TextFlow& flow, qreal width) {
    for (size_t i = 0; i < flow.objects.size(); ++i) {
        TextFlow::Object& o = flow.objects[i];
        if (o.kind != TextFlow::Object::Kind::Picture) continue;
        const PictureState state = m_pictureStates ? m_pictureStates(o.url) : PictureState{};
        QSizeF size(50, 50);
        if (state.kind == PictureState::Kind::Failed) size = QSizeF(40, 40);
        if (state.kind == PictureState::Kind::Ready && !state.size.isEmpty())
            size = QSizeF(state.size).scaled(QSizeF(width, kMaxPictureHeight).boundedTo(QSizeF(state.size)),
                                             Qt::KeepAspectRatio);
        o.size = size;
        flow.setObjectSize(i, size.width(), size.height(), 0);
    }
}

// Returns the block's height and sets its rect in chunk coordinates, recursing into containers.
// tight only changes the gap between a quote's children: 0.25 em inside list items instead of the
// paragraph spacing.
qreal MarkdownDocument::layoutBlock(MarkdownBlock& b, qreal x, qreal y, qreal width, Chunk& c, bool tight) {
    const qreal em = pixelSize(m_style.font);
    const qreal gap = (tight ? 0.25 : m_style.paragraphSpacing) * em;
    qreal h = 0;
    switch (b.kind) {
    case MarkdownBlock::Kind::Paragraph:
    case MarkdownBlock::Kind::Heading:
        // Pictures must be sized before the flow wraps around them.
        updatePictures(*b.flow, width);
        h = b.flow->layout(width);
        c.naturalWidth = std::max(c.naturalWidth, b.flow->usedWidth());
        break;
    case MarkdownBlock::Kind::Code:
        h = b.flow->layout(std::max<qreal>(width - 2 * kCodePadX, 10)) + 2 * kCodePadY;
        // A code block always asks for the full width, so idealWidth never shrinks below it.
        c.naturalWidth = width;
        break;
    // A 1 px line with 0.4 em of space shared around it.
    case MarkdownBlock::Kind::Rule: h = 1 + em * 0.4; break;
    case MarkdownBlock::Kind::DisplayMath: {
        const qreal w = b.formula.width();
        // Formulas are scaled down to fit but never up. For example, a 450 px formula at a width
        // of 300 gets a scale of 2/3.
        b.formulaScale = w > width ? width / w : 1;
        // The extra half em is split above and below, since paint puts the baseline a quarter em
        // below the top plus the ascent.
        h = (b.formula.ascent() + b.formula.descent()) * b.formulaScale + 0.5 * em;
        c.naturalWidth = std::max(c.naturalWidth, std::min(width, w));
        break;
    }
    case MarkdownBlock::Kind::Quote: {
        const qreal inner = std::max<qreal>(width - kQuoteIndent, 10);
        // Right-to-left quotes keep their children at x and lose the indent on the right, where
        // paintBlock draws the bar.
        const qreal cx = b.rightToLeft ? x : x + kQuoteIndent;
        qreal cy = y;
        for (size_t i = 0; i < b.children.size(); ++i) {
            if (i) cy += gap;
            cy += layoutBlock(b.children[i], cx, cy, inner, c, false);
        }
        h = cy - y;
        break;
    }
    case MarkdownBlock::Kind::List: {
        qreal cy = y;
        for (size_t i = 0; i < b.children.size(); ++i) {
            if (i) cy += 0.25 * em;
            cy += layoutBlock(b.children[i], x, cy, width, c, true);
        }
        h = cy - y;
        break;
    }
    case MarkdownBlock::Kind::Item: {
        // Ordered items get 1.9 em of indent and bullets 1.3 em. paintMarker uses the same values
        // to place the marker in this space.
        const qreal indent = (b.ordered ? 1.9 : 1.3) * em;
        const qreal inner = std::max<qreal>(width - indent, 10);
        const qreal cx = b.rightToLeft ? x : x + indent;
        qreal cy = y;
        for (size_t i = 0; i < b.children.size(); ++i) {
            if (i) cy += 0.25 * em;
            cy += layoutBlock(b.children[i], cx, cy, inner, c, true);
        }
        // An empty item is still one line tall, so its marker has room.
        h = std::max(cy - y, em * m_style.lineHeight);
        break;
    }
    case MarkdownBlock::Kind::Table: {
        // The column count is the widest row's cell count. A natural width adds the cell padding
        // and 1 px for the border.
        size_t cols = 0;
        for (const MarkdownBlock& r : b.children) cols = std::max(cols, r.children.size());
        std::vector<qreal> natural(cols, 0);
        for (MarkdownBlock& r : b.children)
            for (size_t i = 0; i < r.children.size(); ++i) {
                TextFlow& flow = *r.children[i].flow;
                updatePictures(flow, width);
                // Laid out without a limit first: a cell that fits its column keeps this layout.
                flow.layout(kUnbounded);
                natural[i] = std::max(natural[i], flow.naturalWidth() + 2 * kCellPadX + 1);
            }
        qreal total = 0;
        for (qreal w : natural) total += w;
        std::vector<qreal> colW = natural;
        // Columns narrower than an equal share keep their width, and the wider ones split what is
        // left in proportion, with a floor of 24. For example, natural widths of 50, 200 and 250
        // at a width of 300 give a fair share of 100, with the remaining 250 split as 111 and 139.
        if (total > width && total > 0) {
            // Shrink wide columns first: each keeps at least a fair share or its natural width.
            const qreal fair = width / qreal(std::max<size_t>(cols, 1));
            qreal fixed = 0, flexible = 0;
            for (qreal w : natural) (w <= fair ? fixed : flexible) += w;
            const qreal room = std::max<qreal>(width - fixed, 0);
            for (size_t i = 0; i < cols; ++i)
                if (natural[i] > fair) colW[i] = std::max(natural[i] * room / std::max<qreal>(flexible, 1), 24.0);
        }
        qreal tableW = 0;
        for (qreal w : colW) tableW += w;
        qreal cy = y;
        for (MarkdownBlock& r : b.children) {
            qreal rowH = 0;
            // Right-to-left rows start at the table's right edge and step left by each column
            // width.
            qreal cx = b.rightToLeft ? x + std::min(tableW, width) : x;
            for (size_t i = 0; i < r.children.size(); ++i) {
                MarkdownBlock& cell = r.children[i];
                const qreal cw = colW[i];
                if (b.rightToLeft) cx -= cw;
                // The second layout wraps each cell at its column width minus the padding, with a
                // floor of 8.
                const qreal fh = cell.flow->layout(std::max<qreal>(cw - 2 * kCellPadX, 8));
                cell.rect = QRectF(cx, cy, cw, fh + 2 * kCellPadY);
                rowH = std::max(rowH, fh + 2 * kCellPadY);
                if (!b.rightToLeft) cx += cw;
            }
            // Every cell of a row takes the row's height, so the cell borders line up.
            for (MarkdownBlock& cell : r.children) cell.rect.setHeight(rowH);
            r.rect = QRectF(b.rightToLeft ? x + std::min(tableW, width) - tableW : x, cy, tableW, rowH);
            cy += rowH;
        }
        // Cells keep their natural alignment inside: the flow itself is laid out left to right
        // or right to left; centred and right-aligned columns shift the origin at paint time.
        h = cy - y;
        b.rect = QRectF(b.rightToLeft ? x + std::min(tableW, width) - tableW : x, y, tableW, h);
        c.naturalWidth = std::max(c.naturalWidth, std::min(width, tableW));
        // Returns here because the table's rect is set above, not by the common rect at the end.
        return h;
    }
    // Rows and cells are laid out by their table, so on their own they take zero height.
    case MarkdownBlock::Kind::Row:
    case MarkdownBlock::Kind::Cell: break;
    }
    b.rect = QRectF(x, y, width, h);
    return h;
}

// Estimated chunks contribute their estimated width.
qreal MarkdownDocument::idealWidth() const {
    qreal w = 0;
    for (const auto& c : m_chunks) w = std::max(w, c->naturalWidth);
    return w;
}

// Binary search for the last chunk whose top is at or above y, which relies on the chunks being
// stacked in ascending y. Points above the first chunk, and an empty list, give 0.
int MarkdownDocument::chunkAt(qreal y) const {
    int lo = 0, hi = int(m_chunks.size()) - 1, found = 0;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (m_chunks[size_t(mid)]->y <= y) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

std::pair<MarkdownDocument::Position, MarkdownDocument::Position> MarkdownDocument::orderedSelection() const {
    if (!hasSelection()) return {};
    return m_anchor < m_focus ? std::pair{m_anchor, m_focus} : std::pair{m_focus, m_anchor};
}

// Only chunks from the one under the clip's top down to the first one below its bottom are
// painted. Backgrounds and markers are drawn first and unit text over them. s and e stay −1 for
// units outside the selection.
void MarkdownDocument::paint(QPainter& p, const QRectF& clip) const {
    if (m_chunks.empty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const auto [selFrom, selTo] = orderedSelection();
    const bool any = hasSelection();
    for (int ci = chunkAt(clip.top()); ci < int(m_chunks.size()); ++ci) {
        const Chunk& c = *m_chunks[size_t(ci)];
        if (c.y > clip.bottom()) break;
        const QPointF origin(0, c.y);
        for (const MarkdownBlock& b : c.blocks) paintBlock(p, b, origin);
        for (int ui = 0; ui < int(c.units.size()); ++ui) {
            const Unit& u = c.units[size_t(ui)];
            int s = -1, e = -1;
            if (any) {
                const Position here{ci, ui, 0};
                const Position endHere{ci, ui, std::numeric_limits<int>::max()};
                // Selects a unit only if it overlaps the ordered selection.
                if (!(endHere < selFrom) && !(selTo < here)) {
                    s = (Position{ci, ui, 0} < selFrom) ? selFrom.offset : 0;
                    e = (selTo < endHere) ? selTo.offset : std::numeric_limits<int>::max();
                    // Selection offsets count only inside the end's own unit. Units in between are
                    // selected from 0 to their full length, which is 1 for a formula.
                    if (selFrom.chunk != ci || selFrom.unit != ui) s = 0;
                    if (selTo.chunk != ci || selTo.unit != ui) e = u.flow ? u.flow->length() : 1;
                }
            }
            if (u.flow) {
                u.flow->paint(p, origin + u.origin, s, e, m_style.selection, m_style.selectionText);
            } else if (u.math) {
                const MarkdownBlock& m = *u.math;
                const qreal sc = m.formulaScale;
                const qreal w = m.formula.width() * sc;
                const QPointF topLeft = origin + m.rect.topLeft();
                // The scaled formula is centred in its block, with its baseline a quarter em plus
                // the ascent below the top.
                const qreal x = topLeft.x() + (m.rect.width() - w) / 2;
                const qreal baseline = topLeft.y() + 0.25 * pixelSize(m_style.font) + m.formula.ascent() * sc;
                // A formula is selected only as a whole.
                if (s >= 0 && e > s)
                    p.fillRect(QRectF(x, topLeft.y(), w, m.rect.height()), m_style.selection);
                p.save();
                p.translate(x, baseline);
                p.scale(sc, sc);
                m.formula.paint(p, QPointF(0, 0), (s >= 0 && e > s) ? m_style.selectionText : m_style.text);
                p.restore();
            }
        }
    }
    p.restore();
}

// Draws block backgrounds and decorations, including code boxes, rules, quote bars, list markers
// and table grids, then recurses into children. Tables stop the recursion because their cells are
// units.
void MarkdownDocument::paintBlock(QPainter& p, const MarkdownBlock& b, QPointF origin) const {
    const QRectF r = b.rect.translated(origin);
    switch (b.kind) {
    case MarkdownBlock::Kind::Code: {
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        p.fillPath(path, m_style.codeBackground);
        break;
    }
    case MarkdownBlock::Kind::Rule:
        p.fillRect(QRectF(r.left(), r.center().y(), r.width(), 1), m_style.border);
        break;
    case MarkdownBlock::Kind::Quote: {
        // A 3 px bar on the left edge, or on the right edge for right-to-left quotes.
        const qreal bx = b.rightToLeft ? r.right() - 3 : r.left();
        p.fillRect(QRectF(bx, r.top(), 3, r.height()), m_style.border);
        break;
    }
    case MarkdownBlock::Kind::Item: paintMarker(p, b, origin); break;
    case MarkdownBlock::Kind::Table: {
        for (const MarkdownBlock& row : b.children)
            if (row.header) p.fillRect(row.rect.translated(origin), m_style.tableHeaderBackground);
        QPen pen(m_style.border, 1);
        pen.setCosmetic(true);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (const MarkdownBlock& row : b.children)
            for (const MarkdownBlock& cell : row.children) p.drawRect(cell.rect.translated(origin).adjusted(0, 0, -1, -1));
        p.restore();
        return;   // cells are drawn as units
    }
    default: break;
    }
    for (const MarkdownBlock& c : b.children) paintBlock(p, c, origin);
}

void MarkdownDocument::paintMarker(QPainter& p, const MarkdownBlock& item, QPointF origin) const {
    const qreal em = pixelSize(m_style.font);
    const QRectF r = item.rect.translated(origin);
    // The marker sits on the first line of the item's first text.
    qreal baseline = r.top() + em;
    if (!item.children.empty() && item.children.front().flow)
        baseline = r.top() + item.children.front().flow->firstBaseline();
    const qreal indent = (item.ordered ? 1.9 : 1.3) * em;
    p.save();
    p.setPen(m_style.text);
    QFont f = m_style.font;
    p.setFont(f);
    const QFontMetricsF fm(f);
    qreal x = item.rightToLeft ? r.right() - indent : r.left();
    if (item.ordered) {
        // Right-to-left labels put the dot before the number.
        const QString label = item.rightToLeft ? u"."_s + QString::number(item.number) : QString::number(item.number) + u"."_s;
        const qreal w = fm.horizontalAdvance(label);
        // Left-to-right numbers end 0.35 em before the text indent. Right-to-left numbers sit
        // against the right edge.
        const qreal lx = item.rightToLeft ? r.right() - w : r.left() + indent - w - 0.35 * em;
        p.drawText(QPointF(lx, baseline), label);
    } else if (item.checked < 0) {
        // Top-level bullets are slightly larger. Nesting cycles the shape by level modulo 3: 0 is
        // a filled disc, 1 a ring and 2 a square, so level 4 draws a ring.
        const qreal d = item.level == 0 ? 0.36 * em : 0.32 * em;
        const QPointF c(item.rightToLeft ? r.right() - 0.55 * em : x + 0.55 * em, baseline - fm.xHeight() / 2);
        if (item.level % 3 == 1) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(m_style.text, 1.2));
            p.drawEllipse(c, d / 2, d / 2);
        } else if (item.level % 3 == 2) {
            p.fillRect(QRectF(c.x() - d / 2, c.y() - d / 2, d, d), m_style.text);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(m_style.text);
            p.drawEllipse(c, d / 2, d / 2);
        }
    }
    // checked is −1 for plain items, and 0 or 1 for task items, which draw a checkbox.
    if (item.checked >= 0) {
        const qreal box = 0.85 * em;
        const qreal bx = item.rightToLeft ? r.right() - 1.1 * em : r.left() + 0.1 * em;
        // The box sits mostly above the baseline, with a tenth of it below.
        const QRectF br(bx, baseline - box * 0.9, box, box);
        p.setPen(QPen(m_style.muted, 1.2));
        p.setBrush(item.checked ? m_style.link : Qt::transparent);
        p.drawRoundedRect(br, 3, 3);
        if (item.checked) {
            QPainterPath tick(br.topLeft() + QPointF(box * 0.22, box * 0.52));
            tick.lineTo(br.topLeft() + QPointF(box * 0.43, box * 0.72));
            tick.lineTo(br.topLeft() + QPointF(box * 0.78, box * 0.3));
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    }
    p.restore();
}

// Finds the chunk by y, then the unit containing the point or the nearest one. Vertical distance
// weighs 1000 times more than horizontal, so a unit on the same line (dy 0, dx 500, score 500)
// beats one 2 px above (score 2000).
MarkdownDocument::Hit MarkdownDocument::hitTest(QPointF point) const {
    Hit hit;
    if (m_chunks.empty()) return hit;
    const int ci = chunkAt(point.y());
    const Chunk& c = *m_chunks[size_t(ci)];
    // Chunks with no units, such as estimated ones, resolve to their start.
    if (c.units.empty()) {
        hit.position = {ci, 0, 0};
        return hit;
    }
    const QPointF local = point - QPointF(0, c.y);
    // The unit under the point, else the nearest one above or below.
    int best = 0;
    qreal bestDist = std::numeric_limits<qreal>::max();
    for (int i = 0; i < int(c.units.size()); ++i) {
        const QRectF& r = c.units[size_t(i)].rect;
        const qreal dy = local.y() < r.top() ? r.top() - local.y() : local.y() > r.bottom() ? local.y() - r.bottom() : 0;
        const qreal dx = local.x() < r.left() ? r.left() - local.x() : local.x() > r.right() ? local.x() - r.right() : 0;
        const qreal d = dy * 1000 + dx;
        if (d < bestDist) bestDist = d, best = i;
    }
    const Unit& u = c.units[size_t(best)];
    hit.position = {ci, best, 0};
    if (u.flow) {
        const QPointF inFlow = local - u.origin;
        const int pos = u.flow->hitTest(inFlow);
        hit.position.offset = pos;
        // Links and pictures are reported only when the point lies inside the unit.
        if (bestDist == 0) {
            if (const TextFlow::Object* o = u.flow->objectAt(inFlow); o && o->kind == TextFlow::Object::Kind::Picture)
                hit.picture = o->url;
            // A link under the pointer: the character before or after the caret position.
            for (int probe : {pos, pos - 1}) {
                if (const TextFlow::Link* l = u.flow->linkAt(probe)) {
                    hit.link = l->url;
                    break;
                }
            }
        }
    } else {
        // A formula has offsets 0 and 1, chosen by which half of it was hit.
        hit.position.offset = local.x() > u.rect.center().x() ? 1 : 0;
    }
    return hit;
}

// Positions are stored as given, with no check against the chunks or their units.
void MarkdownDocument::setSelection(Position anchor, Position focus) {
    m_anchor = anchor;
    m_focus = focus;
}

void MarkdownDocument::selectAll() {
    if (m_chunks.empty()) return;
    // Layout must be complete so the last chunk has units for the end position.
    completeLayout();
    m_anchor = {0, 0, 0};
    const Chunk& last = *m_chunks.back();
    const int unit = std::max(0, int(last.units.size()) - 1);
    // The end offset is the last flow's length, or 1 for a formula or a chunk without units.
    int end = 1;
    if (!last.units.empty() && last.units.back().flow) end = last.units.back().flow->length();
    m_focus = {int(m_chunks.size()) - 1, unit, end};
}

QChar MarkdownDocument::separator(const Unit& before, const Unit& after) {
    // Cells of one table row go out tab-separated, every row on a line of its own, so a copied
    // table pastes into a spreadsheet as a table.
    return before.row && before.row == after.row ? QChar(u'\t') : QChar(u'\n');
}

// A formula copies its TeX source when any of it is selected.
QString MarkdownDocument::unitText(const Chunk&, const Unit& u, int from, int to) const {
    if (u.flow) return u.flow->copyText(from, to);
    return from < to && u.math ? u.math->source : QString();
}

// Walks the units that overlap the selection in reading order, joining them with separator, which
// also applies across chunk boundaries. Offsets are cut only in the two end units.
QString MarkdownDocument::selectedText() const {
    if (!hasSelection()) return {};
    completeLayout();
    const auto [from, to] = orderedSelection();
    QString out;
    const Unit* previous = nullptr;
    for (int ci = from.chunk; ci <= to.chunk && ci < int(m_chunks.size()); ++ci) {
        const Chunk& c = *m_chunks[size_t(ci)];
        for (int ui = 0; ui < int(c.units.size()); ++ui) {
            const Position here{ci, ui, 0};
            if (Position{ci, ui, std::numeric_limits<int>::max()} < from || to < here) continue;
            const Unit& u = c.units[size_t(ui)];
            const int len = u.flow ? u.flow->length() : 1;
            const int s = (ci == from.chunk && ui == from.unit) ? from.offset : 0;
            const int e = (ci == to.chunk && ui == to.unit) ? to.offset : len;
            if (previous) out += separator(*previous, u);
            out += unitText(c, u, s, e);
            previous = &u;
        }
    }
    return out;
}

// Copies every unit in full, joined the same way as selectedText.
QString MarkdownDocument::plainText() const {
    completeLayout();
    QString out;
    const Unit* previous = nullptr;
    for (const auto& c : m_chunks)
        for (const Unit& u : c->units) {
            if (previous) out += separator(*previous, u);
            out += unitText(*c, u, 0, u.flow ? u.flow->length() : 1);
            previous = &u;
        }
    return out;
}

}  // namespace kit
