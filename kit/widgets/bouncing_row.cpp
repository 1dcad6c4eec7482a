/*
 * Scrolls one content widget sideways by placing it at x = -_offset inside the row. The row
 * filters the events of the content and of every descendant widget, so drags and wheel turns over
 * any child reach press(), move(), release() and wheel() along with the row's own events. All
 * movement goes through pull(), which resists past either end. springBack() then animates _offset
 * from _springFrom to _springTo.
 */
#include "kit/widgets/bouncing_row.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace kit {

// Each animation step interpolates between the two ends that springBack() sets before it starts
// the animation.
BouncingRow::BouncingRow(QWidget* parent) : QWidget(parent) {
    _spring.setDuration(kSpringBackMs);
    _spring.setCurve(Animation::easeOutCubic());
    connect(&_spring, &Animation::valueChanged, this,
            [this] { setOffset(_springFrom + (_springTo - _springFrom) * _spring.curved()); });
}

// Passing the current content again keeps it. Anything else deletes the old content, even when the
// new one is null, and resets the scroll to 0.
void BouncingRow::setContent(QWidget* content) {
    if (_content == content) return;
    delete _content;
    _content = content;
    _offset = 0;
    _spring.stop();
    if (!content) return;
    content->setParent(this);
    watch(content);
    layoutContent();
    content->show();
}

// Example: a 500 px size hint in a 300 px row gives 200; content narrower than the row gives 0.
double BouncingRow::maxOffset() const {
    if (!_content) return 0;
    return qMax(0, _content->sizeHint().width() - width());
}

// Example: in a row 300 wide at offset 0, a child at x 350 that is 50 wide has its right edge at
// 400, past 300, so the target becomes 100.
void BouncingRow::ensureVisible(QWidget* child) {
    if (!_content || !child || !_content->isAncestorOf(child)) return;
    const QRect box(child->mapTo(_content, QPoint(0, 0)), child->size());
    double target = qBound(0.0, _offset, maxOffset());
    if (box.left() < target) target = box.left();
    else if (box.right() + 1 > target + width()) target = box.right() + 1 - width();
    _spring.stop();
    setOffset(qBound(0.0, target, maxOffset()));
}

void BouncingRow::watch(QObject* object) {
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType()) watch(child);
}

void BouncingRow::layoutContent() {
    if (!_content) return;
    const int contentWidth = qMax(_content->sizeHint().width(), width());
    _content->setGeometry(-int(std::lround(_offset)), 0, contentWidth, height());
}

void BouncingRow::setOffset(double offset) {
    _offset = offset;
    layoutContent();
}

void BouncingRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // While dragging, an offset past an end survives a resize, so the pull is not cut short.
    if (!_dragging) _offset = qBound(0.0, _offset, maxOffset());
    layoutContent();
}

void BouncingRow::pull(double delta) {
    const double max = maxOffset();
    const bool outward = (_offset <= 0 && delta < 0) || (_offset >= max && delta > 0);
    if (!outward) {
        // Inside the range (or coming back into it): the content follows the pointer, and what is left
        // beyond the far end meets resistance.
        double next = _offset + delta;
        // Example: offset 10 with delta -30 gives -20, so the offset stops at 0 and the remaining
        // -20 is pulled again, now outward and with resistance.
        if (next < 0 && _offset >= 0) {
            const double beyond = next;
            _offset = 0;
            return pull(beyond);
        }
        if (next > max && _offset <= max) {
            const double beyond = next - max;
            _offset = max;
            return pull(beyond);
        }
        return setOffset(next);
    }
    // The further past the end, the harder the pull (nothing moves once a whole row's width is
    // reached), taken in small steps so that one big turn of a wheel meets the same resistance.
    double offset = _offset;
    double rest = delta;
    // Example in a 300 px row at offset 0: the first 4 px step moves 2.08 px. At 150 px beyond the
    // end the fraction is 0.5, so a 4 px step moves 0.52 px.
    while (rest != 0) {
        const double step = rest > 0 ? qMin(rest, 4.0) : qMax(rest, -4.0);
        rest -= step;
        const double beyond = offset < 0 ? -offset : offset > max ? offset - max : 0;
        const double fraction = width() > 0 ? qMin(1.0, beyond / width()) : 1.0;
        offset += step * 0.52 * (1 - fraction) * (1 - fraction);
    }
    setOffset(offset);
}

void BouncingRow::springBack() {
    _wheelRest.stop();
    const double target = qBound(0.0, _offset, maxOffset());
    if (target == _offset) return;
    _springFrom = _offset;
    _springTo = target;
    _spring.setValue(0);
    _spring.forward();
}

// Returns false so the child under the pointer still gets its press.
bool BouncingRow::press(QMouseEvent* event, QWidget* target) {
    if (event->button() != Qt::LeftButton) return false;
    _pressed = true;
    _dragging = false;
    _pressAt = _lastAt = event->globalPosition();
    _pressTarget = target;
    return false;  // the button under the pointer is pressed as usual
}

bool BouncingRow::move(QMouseEvent* event) {
    if (!_pressed || !(event->buttons() & Qt::LeftButton)) return false;
    const QPointF at = event->globalPosition();
    if (!_dragging) {
        // Travel shorter than the platform's drag distance starts no drag, so a small jitter still
        // clicks.
        if (maxOffset() <= 0 || std::abs(at.x() - _pressAt.x()) < QApplication::startDragDistance()) return false;
        _dragging = true;
        _spring.stop();
        _wheelRest.stop();
        // The button the drag started on lets go without a click.
        if (auto* button = qobject_cast<QAbstractButton*>(_pressTarget.data())) button->setDown(false);
    }
    // A leftward move gives a positive delta, so the content follows the pointer.
    pull(_lastAt.x() - at.x());
    _lastAt = at;
    return true;
}

bool BouncingRow::release(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return false;
    _pressed = false;
    _pressTarget = nullptr;
    // The release of a plain click passes through to the child; only the release that ends a drag
    // is eaten.
    if (!_dragging) return false;
    _dragging = false;
    springBack();
    return true;  // the end of a drag is no click
}

bool BouncingRow::wheel(QWheelEvent* event) {
    if (maxOffset() <= 0) return false;  // nothing to scroll: the page around scrolls instead
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // A touchpad gives pixels; a wheel gives eighths of a degree (120 a notch: 60 px).
    double delta = 0;
    // Example: one wheel notch of 120 gives 60 px.
    if (!pixels.isNull()) delta = pixels.x() != 0 ? pixels.x() : pixels.y();
    else delta = (angle.x() != 0 ? angle.x() : angle.y()) / 2.0;
    // An empty event is swallowed, unless it ends a gesture and so must still spring back.
    if (delta == 0 && event->phase() != Qt::ScrollEnd) return true;
    _spring.stop();
    pull(-delta);
    if (event->phase() == Qt::ScrollEnd) springBack();
    else _wheelRest.start(kWheelRestMs, [this] { springBack(); });
    return true;
}

bool BouncingRow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Widgets added later are watched too, along with their own children.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType()) watch(child);
        break;
    case QEvent::MouseButtonPress:
        return press(static_cast<QMouseEvent*>(event), qobject_cast<QWidget*>(watched));
    case QEvent::MouseMove:
        return move(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return release(static_cast<QMouseEvent*>(event));
    case QEvent::Wheel:
        // A wheel the row cannot use falls through, so the parent can scroll.
        if (wheel(static_cast<QWheelEvent*>(event))) return true;
        break;
    case QEvent::FocusIn:
        // Focus reaching a descendant, for example by keyboard, scrolls that descendant into view.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w != _content) ensureVisible(w);
        break;
    case QEvent::LayoutRequest:
        if (watched == _content) layoutContent();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// Accepting the press keeps the moves and release that follow it coming to the row.
void BouncingRow::mousePressEvent(QMouseEvent* event) {
    press(event, this);
    event->accept();
}

void BouncingRow::mouseMoveEvent(QMouseEvent* event) { move(event); }

void BouncingRow::mouseReleaseEvent(QMouseEvent* event) { release(event); }

void BouncingRow::wheelEvent(QWheelEvent* event) {
    if (!wheel(event)) event->ignore();
}

}  // namespace kit
