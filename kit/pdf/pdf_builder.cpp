#include "kit/pdf/pdf_builder.h"

#include "kit/async/error.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoroFuture>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace kit::pdf {

namespace {

constexpr int kResolution = 600;   // device units per inch; all layout is in device units

struct Units {
    qreal perPoint = kResolution / 72.0;
    qreal operator()(qreal points) const { return points * perPoint; }
};

QFont fontFor(const QString& family, const TextStyle& style) {
    QFont f(family);
    f.setPointSizeF(style.pointSize);
    f.setBold(style.bold);
    return f;
}

QString filled(QString text, int page, int pages) {
    return text.replace(u"{page}"_s, QString::number(page)).replace(u"{pages}"_s, QString::number(pages));
}

qreal textHeight(const QString& family, const TextStyle& style, QPaintDevice* device) {
    return QFontMetricsF(fontFor(family, style), device).height();
}

qreal bandTextHeight(const Document& d, const Band& b, QPaintDevice* device) {
    qreal h = 0;
    if (!b.left.isEmpty()) h = std::max(h, textHeight(d.fontFamily, b.leftStyle, device));
    if (!b.centre.isEmpty()) h = std::max(h, textHeight(d.fontFamily, b.centreStyle, device));
    if (!b.right.isEmpty()) h = std::max(h, textHeight(d.fontFamily, b.rightStyle, device));
    return h;
}

// Band height without its gap, in device units.
qreal bandHeight(const Document& d, const Band& b, QPaintDevice* device, Units u) {
    if (b.isEmpty()) return 0;
    return bandTextHeight(d, b, device) + u(b.padding) + u(b.ruleWidth);
}

void drawBandText(QPainter& p, const Document& d, const Band& b, const QRectF& row, int page, int pages) {
    // The right and centre texts keep their width; the left one is elided into what is left.
    qreal rightWidth = 0;
    if (!b.right.isEmpty()) {
        const QString text = filled(b.right, page, pages);
        const QFont f = fontFor(d.fontFamily, b.rightStyle);
        p.setFont(f);
        p.setPen(b.rightStyle.colour);
        rightWidth = QFontMetricsF(f, p.device()).horizontalAdvance(text);
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, text);
    }
    if (!b.centre.isEmpty()) {
        p.setFont(fontFor(d.fontFamily, b.centreStyle));
        p.setPen(b.centreStyle.colour);
        p.drawText(row, Qt::AlignHCenter | Qt::AlignVCenter, filled(b.centre, page, pages));
    }
    if (!b.left.isEmpty()) {
        const QFont f = fontFor(d.fontFamily, b.leftStyle);
        p.setFont(f);
        p.setPen(b.leftStyle.colour);
        const qreal room = std::max<qreal>(0, row.width() - rightWidth - (rightWidth > 0 ? row.height() : 0));
        const QString text = QFontMetricsF(f, p.device()).elidedText(filled(b.left, page, pages), Qt::ElideRight, room);
        p.drawText(QRectF(row.left(), row.top(), room, row.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

const Box* boxOf(const Document& d, const Block& b) {
    return b.box >= 0 && b.box < d.boxes.size() ? &d.boxes[b.box] : nullptr;
}

// The room a box takes on each side of its blocks: border and padding.
qreal boxInset(const Box* box) { return box ? box->borderWidth + box->padding : 0; }

// The space between two blocks, in points: the larger of the first's space after and the second's
// space before (margins meet, as in the text layout), plus the insets and space of any box that
// ends or starts between them.
qreal spaceBetween(const Document& d, const Block* above, const Block& below) {
    const Box* boxBelow = boxOf(d, below);
    if (!above) return below.spaceBefore + boxInset(boxBelow);
    const Box* boxAbove = boxOf(d, *above);
    qreal space = std::max(above->spaceAfter, below.spaceBefore);
    if (above->box != below.box) {
        space += boxInset(boxAbove) + boxInset(boxBelow);
        if (boxAbove) space += boxAbove->spaceAfter;
    }
    return space;
}

void layOutBody(QTextDocument& doc, const Document& d, Units u, qreal verticalScale) {
    doc.setDocumentMargin(0);
    doc.setUndoRedoEnabled(false);
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    const Block* previous = nullptr;
    for (const Block& b : d.body) {
        const qreal inset = u(boxInset(boxOf(d, b)));
        QTextBlockFormat block;
        // Lines stand the given multiple of the font size apart (a proportional height would multiply
        // the font's own line spacing, itself larger than the size). The layout reads a fixed height in
        // 96-dpi units, as it does the margins below.
        if (b.lineHeight > 0)
            block.setLineHeight(u(b.style.pointSize * b.lineHeight) / verticalScale, QTextBlockFormat::FixedHeight);
        block.setLeftMargin(u(b.indent) + inset);
        block.setRightMargin(inset);
        // The layout takes the larger of two meeting vertical margins and scales them from 96 dpi
        // to the device, so the whole space goes above the block, given in 96-dpi units.
        block.setTopMargin(u(spaceBetween(d, previous, b)) / verticalScale);
        block.setBottomMargin(0);
        QTextCharFormat chars;
        chars.setFont(fontFor(d.fontFamily, b.style));
        chars.setForeground(b.style.colour);
        if (!previous) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(chars);
        } else {
            cursor.insertBlock(block, chars);
        }
        QString text = b.text;
        // Line breaks stay inside the paragraph (one block, so spacing applies to it as a whole).
        text.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', QChar::LineSeparator);
        if (b.bullet) text.prepend(u"\u2022\u2002"_s);
        cursor.insertText(text, chars);
        previous = &b;
    }
    cursor.endEditBlock();
}

struct BoxArea {
    const Box* box;
    QRectF rect;   // document coordinates, device units
};

// Where each box lies once the body is laid out: from its first block's top to its last block's
// bottom, with its insets around, across the whole width.
std::vector<BoxArea> boxAreas(QTextDocument& doc, const Document& d, Units u, qreal width) {
    std::vector<BoxArea> areas;
    int index = 0;
    int current = -1;
    for (QTextBlock tb = doc.begin(); tb.isValid() && index < d.body.size(); tb = tb.next(), ++index) {
        const Block& b = d.body[index];
        const Box* box = boxOf(d, b);
        const QRectF r = doc.documentLayout()->blockBoundingRect(tb);
        if (!box) {
            current = -1;
            continue;
        }
        const qreal inset = u(boxInset(box));
        if (b.box != current) {
            areas.push_back({box, QRectF(0, r.top() - inset, width, r.height() + 2 * inset)});
            current = b.box;
        } else {
            areas.back().rect.setBottom(r.bottom() + inset);
        }
    }
    return areas;
}

void drawBox(QPainter& p, const BoxArea& area, Units u) {
    const qreal pen = u(area.box->borderWidth);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (pen > 0) p.setPen(QPen(area.box->borderColour, pen));
    else p.setPen(Qt::NoPen);
    p.setBrush(area.box->background);
    const qreal radius = u(area.box->radius);
    p.drawRoundedRect(area.rect.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), radius, radius);
    p.restore();
}

}  // namespace

Result build(const Document& d) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setPageSize(d.pageSize);
    writer.setPageMargins(QMarginsF(d.margin, d.margin, d.margin, d.margin), QPageLayout::Point);
    writer.setTitle(d.title);
    writer.setCreator(d.creator);
    const Units u;
    const QRectF page = writer.pageLayout().paintRectPixels(kResolution);
    const qreal headerHeight = bandHeight(d, d.header, &writer, u);
    const qreal headerSpace = headerHeight > 0 ? headerHeight + u(d.header.gap) : 0;
    const qreal footerHeight = bandHeight(d, d.footer, &writer, u);
    const qreal footerSpace = footerHeight > 0 ? footerHeight + u(d.footer.gap) : 0;
    const qreal bodyHeight = page.height() - headerSpace - footerSpace;
    if (bodyHeight < page.height() / 4)
        throw ErrorException(Error{u"pdf"_s, u"The header and footer leave no room for the text"_s});

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&writer);
    // The width first, and the body in one edit: the text is shaped and laid out once, not after
    // every paragraph and then again for the width.
    doc.setTextWidth(page.width());
    layOutBody(doc, d, u, writer.logicalDpiY() / 96.0);
    const std::vector<BoxArea> boxes = boxAreas(doc, d, u, page.width());
    // Page breaks fall between lines: a page ends before the first line that would cross its
    // bottom, and the next page starts with that line. The first page starts at the top of
    // whatever comes first, a box's frame included.
    std::vector<qreal> starts{boxes.empty() ? 0 : std::min<qreal>(0, boxes.front().rect.top())};
    // Each block's place, found once: asking for it page after page made long documents slow.
    std::vector<std::pair<QTextBlock, QRectF>> placed;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        placed.emplace_back(b, doc.documentLayout()->blockBoundingRect(b));
    for (const auto& [b, rect] : placed) {
        const QTextLayout* layout = b.layout();
        const qreal blockTop = rect.top();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal top = blockTop + line.y();
            while (top + line.height() > starts.back() + bodyHeight) {
                // A line taller than a page is cut where the page ends.
                starts.push_back(top > starts.back() ? top : starts.back() + bodyHeight);
                if (top + line.height() <= starts.back() + bodyHeight) break;
            }
        }
    }
    const int pages = int(starts.size());

    QPainter p;
    if (!p.begin(&writer)) throw ErrorException(Error{u"pdf"_s, u"The PDF writer could not start"_s});
    p.setRenderHint(QPainter::TextAntialiasing);
    size_t firstBlock = 0;
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        if (headerHeight > 0) {
            const qreal th = bandTextHeight(d, d.header, &writer);
            drawBandText(p, d, d.header, QRectF(0, 0, page.width(), th), i + 1, pages);
            if (d.header.ruleWidth > 0)
                p.fillRect(QRectF(0, th + u(d.header.padding), page.width(), u(d.header.ruleWidth)), d.header.ruleColour);
        }
        if (footerHeight > 0) {
            const qreal top = page.height() - footerHeight;
            if (d.footer.ruleWidth > 0)
                p.fillRect(QRectF(0, top, page.width(), u(d.footer.ruleWidth)), d.footer.ruleColour);
            const qreal textTop = top + u(d.footer.ruleWidth) + u(d.footer.padding);
            drawBandText(p, d, d.footer, QRectF(0, textTop, page.width(), bandTextHeight(d, d.footer, &writer)), i + 1,
                         pages);
        }
        const qreal from = starts[size_t(i)];
        const qreal to = i + 1 < pages ? starts[size_t(i) + 1] : from + bodyHeight;
        p.save();
        p.translate(0, headerSpace - from);
        p.setClipRect(QRectF(0, from, page.width(), to - from));
        // A box is drawn where some of its text is: not for a sliver of its padding alone.
        for (const BoxArea& area : boxes) {
            const qreal inset = u(boxInset(area.box));
            if (area.rect.bottom() - inset > from && area.rect.top() + inset < to) drawBox(p, area, u);
        }
        // Only the lines that belong to this page are drawn: text outside the clip would still be
        // in the page's content, and text readers would find it twice.
        // Blocks run down the document: skip those above this page, stop at the first below it.
        while (firstBlock < placed.size() && placed[firstBlock].second.bottom() < from) ++firstBlock;
        for (size_t k = firstBlock; k < placed.size() && placed[k].second.top() < to; ++k) {
            const auto& [b, box] = placed[k];
            if (box.bottom() < from) continue;
            const QTextLayout* layout = b.layout();
            for (int l = 0; l < layout->lineCount(); ++l) {
                const QTextLine line = layout->lineAt(l);
                const qreal top = box.top() + line.y();
                if (top >= from && top < to) line.draw(&p, box.topLeft());
            }
        }
        p.restore();
    }
    if (!p.end()) throw ErrorException(Error{u"pdf"_s, u"The PDF document could not be finished"_s});
    return {bytes, pages};
}

QCoro::Task<Result> buildOnWorker(Document document) {
    struct Outcome {
        Result result;
        Error error;
        bool failed = false;
    };
    // Named, not temporaries: g++ 12 destroys a temporary awaited in a coroutine twice.
    auto work = [document = std::move(document)] {
        Outcome o;
        try {
            o.result = build(document);
        } catch (...) {
            o.failed = true;
            o.error = Error::current();
        }
        return o;
    };
    QFuture<Outcome> future = QtConcurrent::run(std::move(work));
    const Outcome outcome = co_await future;
    if (outcome.failed) throw ErrorException(outcome.error);
    co_return outcome.result;
}

}  // namespace kit::pdf
