// PDF documents made in memory: one flowing body laid out by QTextDocument across as many pages as
// it needs, with a header and a footer on every page that know the page number and the page count.
// Fonts are embedded (QPdfWriter embeds the subsets it uses). Building runs on a worker; the
// description is plain data so it can cross threads.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPageSize>
#include <QString>

namespace kit::pdf {

struct TextStyle {
    qreal pointSize = 11;
    bool bold = false;
    QColor colour = Qt::black;
};

// One paragraph of the body. Line breaks inside `text` break lines within the paragraph.
struct Block {
    QString text;
    TextStyle style;
    qreal lineHeight = 0;      // line advance as a multiple of the font size; 0: the font's own spacing
    qreal indent = 0;          // points
    qreal spaceBefore = 0;     // points
    qreal spaceAfter = 0;      // points
    bool bullet = false;       // a dot before the first line, in the indent
    int box = -1;              // index into Document::boxes; the blocks of one box follow each other
};

// A framed panel around the blocks that name it: filled, outlined, with rounded corners, its
// padding inside and its own space below. A box taller than what is left of a page goes on over
// the next.
struct Box {
    QColor background = Qt::transparent;
    QColor borderColour = Qt::transparent;
    qreal borderWidth = 0;     // points
    qreal radius = 0;          // points
    qreal padding = 0;         // points, all four sides, inside the border
    qreal spaceAfter = 0;      // points
};

// A row of text at the top or the bottom of every page. In the texts "{page}" and "{pages}" stand
// for the page number and the page count.
struct Band {
    QString left, centre, right;
    TextStyle leftStyle, centreStyle, rightStyle;
    qreal padding = 0;          // between the text and the rule
    qreal ruleWidth = 0;        // points; no rule when 0
    QColor ruleColour = Qt::lightGray;
    qreal gap = 0;              // between the band and the body
    bool isEmpty() const { return left.isEmpty() && centre.isEmpty() && right.isEmpty(); }
};

struct Document {
    QString title;              // the document's own title (metadata)
    QString creator;
    QPageSize pageSize = QPageSize(QPageSize::A4);
    qreal margin = 36;          // points, all four sides
    QString fontFamily = QStringLiteral("Noto Sans");
    Band header, footer;        // the footer's rule, when any, lies above its text
    QList<Block> body;
    QList<Box> boxes;
};

struct Result {
    QByteArray bytes;
    int pages = 0;
};

// Builds the document on the calling thread. Throws kit::ErrorException when it cannot be made.
Result build(const Document& document);
// Builds it on a worker; the UI thread only waits.
QCoro::Task<Result> buildOnWorker(Document document);

}  // namespace kit::pdf
