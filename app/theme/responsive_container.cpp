/*
 * Keeps one child at the top, centred horizontally, with its width capped by childWidth, and
 * passes the child's size hints on with that cap applied. Geometry is applied again on resize and
 * on layout requests.
 */
#include "app/theme/responsive_container.h"

#include <QEvent>

ResponsiveContainer::ResponsiveContainer(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), _child(child), _maxWidth(maxWidth) {
    if (_child) _child->setParent(this);
}

int ResponsiveContainer::childWidth(int available) const { return qMin(available, _maxWidth); }

void ResponsiveContainer::place() {
    if (!_child) return;
    const int w = childWidth(width());
    // Example: width 1000 and maximum 720 give the child 720 at x 140; the child always takes the
    // full height.
    _child->setGeometry((width() - w) / 2, 0, w, height());
}

void ResponsiveContainer::resizeEvent(QResizeEvent*) { place(); }

bool ResponsiveContainer::event(QEvent* event) {
    // A layout request means the child's hints changed; updateGeometry passes that up before the
    // child is placed again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

QSize ResponsiveContainer::sizeHint() const {
    if (!_child) return QSize();
    const QSize s = _child->sizeHint();
    return QSize(qMin(s.width(), _maxWidth), s.height());
}

QSize ResponsiveContainer::minimumSizeHint() const {
    // Minimum width 0 lets the container shrink below the child's own minimum.
    return _child ? QSize(0, _child->minimumSizeHint().height()) : QSize();
}

bool ResponsiveContainer::hasHeightForWidth() const { return _child && _child->hasHeightForWidth(); }

int ResponsiveContainer::heightForWidth(int width) const {
    // The child's height is asked at the width it will really get.
    return _child ? _child->heightForWidth(childWidth(width)) : 0;
}
