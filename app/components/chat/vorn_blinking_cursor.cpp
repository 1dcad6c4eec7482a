/*
 * Paints one glyph that fades and rocks, driven by a single animation that runs forward for one
 * second and then back for one second, in a loop. Opacity and angle are both derived from that one
 * value, so they move together.
 */
#include "components/chat/vorn_blinking_cursor.h"

#include <QFontMetricsF>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
const QString kLeaf = u"\U0001F343"_s;
}

VornBlinkingCursor::VornBlinkingCursor(std::optional<QFont> style, QColor colour, QWidget* parent)
    : QWidget(parent), m_colour(colour), m_controller(this) {
    m_font = style.value_or(QFont());
    // Only a pixel-sized font gives a base; a point-sized one uses 14.5, so the glyph is 15.95
    // pixels.
    const qreal base = style && style->pixelSize() > 0 ? style->pixelSize() : kDefaultSize;
    m_size = base * 1.1;
    m_controller.setDuration(1000);
    connect(&m_controller, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
    // Reversing at each end turns the one-way animation into an endless back-and-forth.
    connect(&m_controller, &kit::Animation::finished, this, [this](kit::Animation::Direction d) {
        if (d == kit::Animation::Direction::Forward) m_controller.reverse();
        else m_controller.forward();
    });
    m_controller.runOnlyWhileSeen(this);  // blinks only while it can be seen
    m_controller.forward();
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double VornBlinkingCursor::opacity() const { return 0.2 + 0.8 * m_controller.value(); }

double VornBlinkingCursor::turns() const {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    // At v = 0 this is −0.04 turns (−14.4°), and at v = 1 it is +0.04 (+14.4°).
    return -0.04 + 0.08 * curve.valueForProgress(m_controller.value());
}

QFont VornBlinkingCursor::glyphFont() const {
    // Fractional sizes exist only in points.
    QFont f = m_font;
    // Converts pixels to points, e.g. 15.95 px at 96 dpi gives about 11.96 pt; max keeps a zero
    // dpi from dividing by zero.
    f.setPointSizeF(m_size * 72.0 / std::max(1, logicalDpiY()));
    return f;
}

QSize VornBlinkingCursor::sizeHint() const {
    // The font and size are fixed at construction, so one measurement holds for the widget's life.
    if (m_sizeHint.isEmpty()) {
        const QFontMetricsF fm(glyphFont());
        const qreal side = std::max(fm.horizontalAdvance(kLeaf), fm.height()) * 1.15;
        const_cast<VornBlinkingCursor*>(this)->m_sizeHint = QSize(int(std::ceil(side)), int(std::ceil(side)));
    }
    return m_sizeHint;
}

void VornBlinkingCursor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(opacity());
    p.setFont(glyphFont());
    p.setPen(m_colour);
    // Moving to the centre, rotating and moving back rotates the glyph about its own middle.
    p.translate(rect().center());
    p.rotate(turns() * 360.0);
    p.translate(-rect().center());
    p.drawText(rect(), Qt::AlignCenter, kLeaf);
}
