// One paragraph of rich text laid out with QTextLayout: formats, links, and inline objects
// (formulas, pictures) that sit on the baseline and make their line taller when they need to.
#pragma once

#include "kit/tex/tex_formula.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <vector>

namespace kit {

class TextFlow {
public:
    // A placeholder in the text stands for each object; it has no glyph, and letter spacing
    // gives it the object's width.
    static constexpr char16_t kObjectChar = 0x2060;
    // A left-to-right run inside text of either direction (inline code) lies between these two.
    static constexpr char16_t kIsolateLeftToRight = 0x2066;
    static constexpr char16_t kPopIsolate = 0x2069;

    struct Object {
        enum class Kind { Formula, Picture };
        Kind kind = Kind::Formula;
        int pos = 0;
        TexFormula formula;
        QString source;        // copied text: the formula with its delimiters, or the alt text
        QString url;           // pictures
        QSizeF size;           // pictures
        qreal ascent = 0, descent = 0, width = 0;
    };
    struct Link {
        int start, length;
        QString url;
    };

    QString text;
    QList<QTextLayout::FormatRange> formats;
    std::vector<Object> objects;
    std::vector<Link> links;
    QFont font;
    QColor colour;
    bool rightToLeft = false;
    bool hasStrongDirection = false;   // set by finish(): a letter outside isolated runs decided it
    bool wrapAnywhere = false;   // code
    qreal lineHeight = 1.4;

    // Appends text with a format (an empty format: the flow's own).
    void append(const QString& s, const QTextCharFormat& format = {});
    void appendObject(Object object, const QTextCharFormat& format = {});
    void finish();   // sets the direction from the first strong character

    // Lays out to `width`; returns the height.
    qreal layout(qreal width);
    qreal height() const { return m_height; }
    // Widest line when laid out without a width limit: read from the current layout when it did
    // not wrap, else found by a second layout.
    qreal naturalWidth() const;
    qreal usedWidth() const;      // widest line of the current layout
    qreal firstBaseline() const;

    // Resizes an inline object (a picture whose size became known).
    void setObjectSize(size_t index, qreal width, qreal ascent, qreal descent);

    // Selection: [selStart, selEnd) in text positions; -1 for none. Pictures are not drawn here:
    // the view shows them as picture widgets at objectRect().
    void paint(QPainter& painter, QPointF origin, int selStart, int selEnd, const QColor& selBg,
               const QColor& selFg) const;
    int hitTest(QPointF local) const;   // text position nearest to a point
    const Link* linkAt(int pos) const;
    const Object* objectAt(QPointF local) const;
    // Where an inline object sits in the laid-out flow (empty before layout).
    QRectF objectRect(size_t index) const;
    QString copyText(int from, int to) const;
    int length() const { return int(text.size()); }

private:
    struct LineBox {
        qreal top, baseline, height;
    };
    std::unique_ptr<QTextLayout> m_layout;
    std::vector<LineBox> m_lines;
    qreal m_height = 0;
    qreal m_width = -1;
    bool m_unwrapped = false;   // every line of the layout ended at a hard break or the end
    qreal m_widestLine = 0;
};

}  // namespace kit
