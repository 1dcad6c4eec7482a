/*
 * Maps placements written left to right onto what is shown for a layout direction. The rectangle
 * overloads mirror a logical rectangle inside given bounds, and setVisualGeometry, icon turning
 * and text alignment build on them. A run-time direction switch reaches a widget through onEvent,
 * which runs the given relayout and then repaints.
 */
#include "kit/widgets/layout_direction.h"

#include "kit/widgets/layout_watch.h"

#include <QEvent>
#include <QTransform>

namespace kit {

QRect visualRect(Qt::LayoutDirection direction, const QRect& bounds, const QRect& logical) {
    if (direction != Qt::RightToLeft) return logical;
    // Mirror around the bounds' vertical centre line: the distance from the left edge becomes the
    // distance from the right edge.
    QRect r = logical;
    // The left edge is mirrored and the width is kept: with bounds 0..99 and logical 10..29, the
    // new left is 0 + 99 - 29 = 70, so the rectangle spans 70..89 and sits 10 pixels from the
    // right edge, as it sat 10 pixels from the left.
    r.moveLeft(bounds.left() + bounds.right() - logical.right());
    return r;
}

QRectF visualRect(Qt::LayoutDirection direction, const QRectF& bounds, const QRectF& logical) {
    if (direction != Qt::RightToLeft) return logical;
    QRectF r = logical;
    r.moveLeft(bounds.left() + bounds.right() - logical.right());
    return r;
}

QRect visualRect(const QWidget* widget, const QRect& logical) {
    return visualRect(widget->layoutDirection(), widget->rect(), logical);
}

QRectF visualRect(const QWidget* widget, const QRectF& logical) {
    return visualRect(widget->layoutDirection(), QRectF(widget->rect()), logical);
}

void setVisualGeometry(QWidget* child, const QRect& logical) {
    const QWidget* parent = child->parentWidget();
    // Without a parent there is no rectangle to mirror in, so the logical geometry is used as it
    // is.
    child->setGeometry(parent ? visualRect(parent, logical) : logical);
}

QPixmap directional(const QWidget* widget, const QPixmap& icon) {
    if (!widget || !widget->isRightToLeft() || icon.isNull()) return icon;
    QPixmap turned = icon.transformed(QTransform::fromScale(-1, 1));
    // The ratio is set on the result explicitly, so the turned icon is drawn at the same logical
    // size as the original.
    turned.setDevicePixelRatio(icon.devicePixelRatio());
    return turned;
}

void onLayoutDirectionChange(QWidget* widget, std::function<void()> relayout) {
    onEvent(widget, QEvent::LayoutDirectionChange, [widget, relayout = std::move(relayout)] {
        relayout();
        // Repainting after the relayout lets custom-painted content appear mirrored as well, not
        // only the moved children.
        widget->update();
    });
}

int textFlags(const QWidget* widget, const QString& text, int vertical) {
    const bool rtlWindow = widget && widget->isRightToLeft();
    // AlignAbsolute keeps Left and Right as the screen's sides, so Qt does not swap the side
    // chosen here from the widget; the text's own direction is forced separately.
    return vertical | Qt::AlignAbsolute | (rtlWindow ? Qt::AlignRight : Qt::AlignLeft) |
           (text.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
}

void alignToReadingSide(QLabel* label, Qt::Alignment vertical) {
    const auto apply = [label, vertical] {
        label->setAlignment(vertical | Qt::AlignAbsolute | (label->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    };
    apply();
    // The same lambda is copied into the watcher, so the alignment is applied again after every
    // direction switch.
    onLayoutDirectionChange(label, apply);
}

}  // namespace kit
