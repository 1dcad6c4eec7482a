/*
 * Builds one paragraph as a string, its format ranges and inline objects, then lays it out with
 * QTextLayout in line boxes that objects can make taller. The calls go in order: append and
 * appendObject fill the text, finish picks the direction, and layout shapes it and records each
 * line's top, baseline and height. Painting, hit testing, objectRect and copyText read that stored
 * layout, and do nothing or return empty results before it exists. setObjectSize drops the layout,
 * so the next layout call shapes the text again.
 */
#include "kit/markdown/text_flow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace kit {

void TextFlow::append(const QString& s, const QTextCharFormat& format) {
    // Empty strings add nothing; a range is recorded only for a format with properties, so text
    // with a default format keeps the flow's own font.
    if (s.isEmpty()) return;
    if (format.isValid() && format.propertyCount() > 0)
        formats.append({int(text.size()), int(s.size()), format});
    text += s;
}

void TextFlow::appendObject(Object object, const QTextCharFormat& format) {
    object.pos = int(text.size());
    QTextCharFormat f = format;
    f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    f.setFontLetterSpacing(object.width);
    formats.append({object.pos, 1, f});
    text += QChar(kObjectChar);
    objects.push_back(std::move(object));
}

void TextFlow::finish() {
    // The first strong character outside isolated runs decides; formulas and pictures have none.
    int isolated = 0;
    // The counter handles nested isolates, and an unmatched pop is ignored. Text with no strong
    // letter outside isolates leaves both flags false, so it is laid out left to right.
    for (QChar c : text) {
        if (c == QChar(kIsolateLeftToRight)) ++isolated;
        else if (c == QChar(kPopIsolate) && isolated > 0) --isolated;
        // The isolate marks are skipped too: after an opening mark the count is already above
        // zero, and a closing mark is not a strong character.
        if (isolated > 0) continue;
        const auto d = c.direction();
        if (d == QChar::DirL) {
            hasStrongDirection = true;
            break;
        }
        if (d == QChar::DirR || d == QChar::DirAL) {
            rightToLeft = true;
            hasStrongDirection = true;
            break;
        }
    }
}

qreal TextFlow::layout(qreal width) {
    if (m_layout && qFuzzyCompare(m_width, width)) return m_height;
    // A left-to-right flow whose lines all ended at hard breaks breaks the same way at any width
    // that still holds its widest line: the shaped layout stays (shaping is the costly part).
    if (m_layout && m_unwrapped && !rightToLeft && width >= m_widestLine) {
        m_width = width;
        return m_height;
    }
    // Any other width shapes the text anew, and the new layout replaces the old one.
    m_width = width;
    m_layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(rightToLeft ? (Qt::AlignRight | Qt::AlignAbsolute) : (Qt::AlignLeft | Qt::AlignAbsolute));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setFormats(formats);
    m_layout->setCacheEnabled(true);
    m_lines.clear();
    // Each line box is the pixel size times lineHeight, e.g. 16 px × 1.4 = 22.4 px; with no pixel
    // size set, the size comes from the font metrics' height.
    const qreal px = font.pixelSize() > 0 ? font.pixelSize() : QFontMetricsF(font).height() / 1.3;
    const qreal lineBox = px * lineHeight;
    qreal y = 0;
    size_t nextObject = 0;
    m_unwrapped = true;
    m_widestLine = 0;
    m_layout->beginLayout();
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid()) break;
        // At least 1 px wide, so a zero or negative width still places some text on each line and
        // the loop ends.
        line.setLineWidth(std::max<qreal>(width, 1));
        m_widestLine = std::max(m_widestLine, line.naturalTextWidth());
        const int last = line.textStart() + line.textLength() - 1;
        // A line that ends neither at the end of the text nor just after a LineSeparator was
        // wrapped, and then the width shortcut above no longer applies.
        if (last + 1 < text.size() && (last < 0 || text[last] != QChar::LineSeparator)) m_unwrapped = false;
        qreal ascent = line.ascent(), descent = line.descent();
        const int end = line.textStart() + line.textLength();
        // Objects are in text order, so one cursor walks them across all lines; any object passed
        // over stays behind the cursor.
        while (nextObject < objects.size() && objects[nextObject].pos < end) {
            const Object& o = objects[nextObject++];
            if (o.pos < line.textStart()) continue;
            ascent = std::max(ascent, o.ascent);
            descent = std::max(descent, o.descent);
        }
        const qreal natural = line.ascent() + line.descent();
        const qreal lead = std::max<qreal>(0, (lineBox - natural) / 2);
        const qreal top = y;
        const qreal baseline = top + lead + ascent;
        // The line is moved so that its own ascent meets the chosen baseline, which also keeps
        // paint and objectRect reading the baseline as line.y() + line.ascent().
        line.setPosition(QPointF(0, baseline - line.ascent()));
        const qreal h = std::max(lineBox, lead + ascent + descent + lead);
        m_lines.push_back({top, baseline, h});
        y += h;
    }
    m_layout->endLayout();
    m_height = y;
    return m_height;
}

qreal TextFlow::naturalWidth() const {
    // With no wrapping, the widest line is already known; otherwise a probe without wrapping at a
    // huge width splits only at hard breaks.
    if (m_layout && m_unwrapped) return m_widestLine;
    QTextLayout probe(text, font);
    probe.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    probe.setTextOption(option);
    probe.beginLayout();
    qreal w = 0;
    for (QTextLine line = probe.createLine(); line.isValid(); line = probe.createLine()) {
        line.setLineWidth(1e7);
        w = std::max(w, line.naturalTextWidth());
    }
    probe.endLayout();
    return w;
}

qreal TextFlow::usedWidth() const {
    qreal w = 0;
    // Zero before any layout.
    if (m_layout)
        for (int i = 0; i < m_layout->lineCount(); ++i) w = std::max(w, m_layout->lineAt(i).naturalTextWidth());
    return w;
}

qreal TextFlow::firstBaseline() const { return m_lines.empty() ? 0 : m_lines.front().baseline; }

void TextFlow::setObjectSize(size_t index, qreal width, qreal ascent, qreal descent) {
    Object& o = objects[index];
    // Unchanged sizes keep the layout. A change updates the placeholder's spacing and drops the
    // layout, and m_width = -1 makes the next layout call shape again even at the same width.
    if (qFuzzyCompare(o.width, width) && qFuzzyCompare(o.ascent, ascent) && qFuzzyCompare(o.descent, descent)) return;
    o.width = width;
    o.ascent = ascent;
    o.descent = descent;
    for (QTextLayout::FormatRange& r : formats)
        if (r.start == o.pos && r.length == 1) r.format.setFontLetterSpacing(width);
    m_layout.reset();
    m_width = -1;
}

void TextFlow::paint(QPainter& p, QPointF origin, int selStart, int selEnd, const QColor& selBg,
                     const QColor& selFg) const {
    if (!m_layout) return;
    QList<QTextLayout::FormatRange> selections;
    // A range of -1 or an empty range draws no highlight.
    if (selStart >= 0 && selEnd > selStart) {
        QTextCharFormat sel;
        sel.setBackground(selBg);
        sel.setForeground(selFg);
        selections.append({selStart, selEnd - selStart, sel});
    }
    p.setPen(colour);
    m_layout->draw(&p, origin, selections);
    // Objects sit on their line's baseline at the placeholder's position.
    for (const Object& o : objects) {
        const QTextLine line = m_layout->lineForTextPosition(o.pos);
        if (!line.isValid()) continue;
        // The smaller x is the left edge, since in a right-to-left run the position after the
        // placeholder lies to its left.
        const qreal x0 = line.cursorToX(o.pos), x1 = line.cursorToX(o.pos + 1);
        const qreal left = std::min(x0, x1);
        const QPointF base = origin + QPointF(left, line.y() + line.ascent());
        const bool selected = selStart >= 0 && o.pos >= selStart && o.pos < selEnd;
        // The placeholder has no glyph, so a selected object gets a highlight box of its own size.
        if (selected) p.fillRect(QRectF(base.x(), base.y() - o.ascent, o.width, o.ascent + o.descent), selBg);
        // Pictures are skipped here; only formulas are painted.
        if (o.kind == Object::Kind::Formula) o.formula.paint(p, base, selected ? selFg : colour);
    }
}

int TextFlow::hitTest(QPointF local) const {
    if (!m_layout || m_layout->lineCount() == 0) return 0;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const LineBox& box = m_lines[size_t(i)];
        // Points above a line's bottom pick that line; points below every line fall to the last
        // line.
        if (local.y() < box.top + box.height || i == m_layout->lineCount() - 1)
            return line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
    }
    return length();
}

const TextFlow::Link* TextFlow::linkAt(int pos) const {
    // A linear scan over half-open ranges; the first link that covers pos wins.
    for (const Link& l : links)
        if (pos >= l.start && pos < l.start + l.length) return &l;
    return nullptr;
}

QRectF TextFlow::objectRect(size_t index) const {
    if (!m_layout || index >= objects.size()) return {};
    const Object& o = objects[index];
    const QTextLine line = m_layout->lineForTextPosition(o.pos);
    if (!line.isValid()) return {};
    const qreal left = std::min(line.cursorToX(o.pos), line.cursorToX(o.pos + 1));
    const qreal base = line.y() + line.ascent();
    // In the flow's local coordinates, the same frame that paint offsets by its origin.
    return QRectF(left, base - o.ascent, o.width, o.ascent + o.descent);
}

const TextFlow::Object* TextFlow::objectAt(QPointF local) const {
    for (size_t i = 0; i < objects.size(); ++i)
        if (objectRect(i).contains(local)) return &objects[i];
    return nullptr;
}

QString TextFlow::copyText(int from, int to) const {
    from = std::clamp(from, 0, length());
    // to never falls before from, so copyText(5, 2) gives an empty string.
    to = std::clamp(to, from, length());
    QString out;
    size_t obj = 0;
    for (int i = from; i < to; ++i) {
        const QChar c = text[i];
        if (c == QChar(kObjectChar)) {
            while (obj < objects.size() && objects[obj].pos < i) ++obj;
            if (obj < objects.size() && objects[obj].pos == i) {
                out += objects[obj].source;
                continue;
            }
        }
        // Isolate marks are dropped, each object becomes its source text and line separators
        // become newlines.
        if (c == QChar(kIsolateLeftToRight) || c == QChar(kPopIsolate)) continue;
        out += c == QChar::LineSeparator ? QChar(u'\n') : c;
    }
    return out;
}

}  // namespace kit
