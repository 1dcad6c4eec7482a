/*
 * Shared colours, fonts and a painted pill button for the answer cards. The colour helpers return
 * one of two fixed values by theme. The font helpers set pixel sizes rounded to whole pixels.
 * PillButton sizes itself from its padding, icon and label, and paints its own background and
 * content, so any setter that changes these must call updateGeometry or update.
 */
#include "components/chat/cards/card_look.h"

#include "kit/widgets/svg_icon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace card_look {

QColor surface(bool dark) { return dark ? QColor(0x1E, 0x23, 0x2E) : QColor(Qt::white); }
QColor border(bool dark) { return dark ? QColor(255, 255, 255, 28) : QColor(15, 23, 42, 24); }
QColor text(bool dark) { return dark ? QColor(0xF1F5F9) : QColor(0x0F172A); }
QColor muted(bool dark) { return dark ? QColor(0x94A3B8) : QColor(0x64748B); }

QColor faded(QColor colour, qreal alpha) {
    // Scales the existing opacity rather than setting it, so a colour with zero alpha stays fully
    // transparent whatever the factor, and a factor above 1 strengthens a translucent colour.
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

QString elided(const QString& text, const QFont& font, int width) {
    // A negative width is treated as zero rather than passed on.
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

QFont font(qreal pixelSize, int weight) {
    QFont f;
    // Sizes are rounded to whole pixels, so 11.5 gives 12 and 13.5 gives 14.
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont mono(qreal pixelSize) {
    QFont f(QStringLiteral("Noto Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(qRound(pixelSize));
    return f;
}

PillButton::PillButton(QString icon, QString label, QColor foreground, QColor background, QWidget* parent)
    : QAbstractButton(parent), _icon(std::move(icon)), _label(std::move(label)), _fg(foreground), _bg(background),
      _font(card_look::font(11.5, QFont::DemiBold)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
}

void PillButton::setFontSpec(qreal pixelSize, int weight) {
    _font = card_look::font(pixelSize, weight);
    updateGeometry();
}

void PillButton::setContent(QString icon, QString label, QColor foreground) {
    _icon = std::move(icon);
    _label = std::move(label);
    _fg = foreground;
    setAccessibleName(_label);
    updateGeometry();
    update();
}

// Example: a 12 px icon, a label 40 px wide and the 6 px gap, plus 2 × 12 px padding, give 82 px;
// the height is the taller of the icon and the font line, plus 2 × 6 px.
QSize PillButton::sizeHint() const {
    const QFontMetrics fm(_font);
    int w = 2 * _padH;
    int h = 0;
    if (!_icon.isEmpty()) {
        w += _iconSize;
        h = _iconSize;
    }
    if (!_label.isEmpty()) {
        w += fm.horizontalAdvance(_label) + (_icon.isEmpty() ? 0 : 6);
        h = std::max(h, fm.height());
    }
    return QSize(w, h + 2 * _padV);
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A radius of -1, the default, rounds by half the height, which makes the stadium shape.
    const qreal r = _radius < 0 ? height() / 2.0 : _radius;
    QColor bg = _bg;
    // Pressed and hovered states deepen the background; on a transparent background they make no
    // visible change.
    if (isDown()) bg = faded(bg, 1.6);
    else if (underMouse()) bg = faded(bg, 1.3);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? bg : faded(bg, 0.5));
    p.drawRoundedRect(QRectF(rect()), r, r);
    const QColor fg = isEnabled() ? _fg : faded(_fg, 0.4);
    const QFontMetrics fm(_font);
    // The same content width as sizeHint without padding, so icon and label are centred together
    // in whatever width the button gets.
    const int contentW = (_icon.isEmpty() ? 0 : _iconSize) + (_label.isEmpty() ? 0 : fm.horizontalAdvance(_label)) +
                         (!_icon.isEmpty() && !_label.isEmpty() ? 6 : 0);
    int x = (width() - contentW) / 2;
    if (!_icon.isEmpty()) {
        p.drawPixmap(x, (height() - _iconSize) / 2,
                     kit::SvgIcon::render(_icon, QSize(_iconSize, _iconSize), fg, devicePixelRatioF()));
        x += _iconSize + 6;
    }
    if (!_label.isEmpty()) {
        p.setFont(_font);
        p.setPen(fg);
        // The label's rectangle runs to the right edge, so the text is left-aligned after the
        // icon, not centred on its own.
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
    }
}

}  // namespace card_look
