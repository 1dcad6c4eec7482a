/*
 * Draws a square, unfocusable icon button: an SVG tinted when rendered and centred, over an
 * optional circle or rounded rectangle. Each setter stores its value and repaints.
 */
#include "components/chat/chat_icon_button.h"

#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QPainter>

ChatIconButton::ChatIconButton(QString iconPath, int iconSize, QColor tint, int box, QWidget* parent)
    : QAbstractButton(parent), _path(std::move(iconPath)), _iconSize(iconSize), _tint(std::move(tint)),
      _box(qMax(box, iconSize)) {
    setFixedSize(_box, _box);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ChatIconButton::setIconPath(const QString& path) {
    _path = path;
    update();
}

void ChatIconButton::setTint(const QColor& tint) {
    _tint = tint;
    update();
}

void ChatIconButton::setCircle(const QColor& fill, const QColor& border, qreal borderWidth) {
    _fill = fill;
    _border = border;
    _borderWidth = borderWidth;
    update();
}

void ChatIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With neither a valid fill nor a valid border (the defaults), no shape is drawn and only the
    // icon shows.
    if (_fill.isValid() || _border.isValid()) {
        p.setBrush(_fill.isValid() ? QBrush(_fill) : Qt::NoBrush);
        p.setPen(_border.isValid() ? QPen(_border, _borderWidth) : Qt::NoPen);
        // Insetting by half the pen width keeps the stroke inside the widget. A width of 2 in a 32
        // box draws the shape from 1 to 31.
        const qreal inset = _border.isValid() ? _borderWidth / 2 : 0;
        const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        if (_radius < 0) p.drawEllipse(r);
        else p.drawRoundedRect(r, _radius, _radius);
    }
    // The opacity is set after the shape is drawn, so a disabled button dims only its icon.
    if (!isEnabled()) p.setOpacity(0.5);
    QPixmap icon = kit::SvgIcon::render(_path, QSize(_iconSize, _iconSize), _tint, devicePixelRatioF());
    if (_directional) icon = kit::directional(this, icon);
    p.drawPixmap(QPointF((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0), icon);
}
