/*
 * Keeps a scale relative to the contain-fitted picture and an offset of the picture's centre from
 * the widget's centre. zoomBy, panBy and reset change them, then repaint and emit
 * transformChanged; zoomBy and panBy also clamp the offset first. pictureRect derives the drawn
 * rectangle from the two values and serves both for painting and for hit-testing clicks. Drags
 * pan, and the wheel, pinch and double click zoom around the pointer.
 */
#include "kit/widgets/zoom_viewer.h"

#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <QtMath>

namespace kit {

ZoomViewer::ZoomViewer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setCursor(Qt::OpenHandCursor);
}

QSize ZoomViewer::sizeHint() const {
    // 320×240 with no picture; otherwise the picture's size, capped at 1600×1200.
    return _image.isNull() ? QSize(320, 240) : _image.size().boundedTo(QSize(1600, 1200));
}

void ZoomViewer::setImage(const QImage& image) {
    _image = image;
    // The pixmap is what gets painted; the image is kept for image().
    _pixmap = QPixmap::fromImage(image);
    reset();
    // The size hint follows the picture, so the parent layout is told to ask again.
    updateGeometry();
}

void ZoomViewer::setRadius(qreal radius) {
    _radius = radius;
    update();
}

void ZoomViewer::reset() {
    _scale = 1;
    _offset = {};
    update();
    Q_EMIT transformChanged();
}

QRectF ZoomViewer::fittedRect() const {
    if (_image.isNull()) return {};
    // A 1000×500 picture in a 400×300 box fits as 400×200 at (0, 50).
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QRectF ZoomViewer::pictureRect() const {
    const QRectF fit = fittedRect();
    if (fit.isEmpty()) return {};
    const QSizeF s = fit.size() * _scale;
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + _offset;
    return QRectF(centre - QPointF(s.width() / 2, s.height() / 2), s);
}

void ZoomViewer::clampOffset() {
    const QRectF fit = fittedRect();
    const QSizeF s = fit.size() * _scale;
    // Along each axis: a picture wider than the box may move until its edge meets the box's edge;
    // a narrower one stays centred.
    const qreal maxX = qMax<qreal>(0, (s.width() - width()) / 2);
    // A 400×200 fit at scale 2 in a 400×300 box is 800×400, which allows ±200 across and ±50 down.
    const qreal maxY = qMax<qreal>(0, (s.height() - height()) / 2);
    _offset.setX(qBound(-maxX, _offset.x(), maxX));
    _offset.setY(qBound(-maxY, _offset.y(), maxY));
}

void ZoomViewer::zoomBy(qreal factor, QPointF anchor) {
    if (_image.isNull() || factor <= 0) return;
    // The scale stays within 0.8 to 2.5. A zoom that is already at a limit changes nothing and
    // emits nothing.
    const qreal next = qBound(kMinScale, _scale * factor, kMaxScale);
    if (qFuzzyCompare(next, _scale)) return;
    // Keep the picture point under the anchor where it is.
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0);
    const QPointF rel = anchor - centre - _offset;
    // Example: centre (200,150), offset 0, anchor (300,150), scale 1 to 2. rel is (100,0), so the
    // offset becomes −100 and the anchor point, now 200 right of x 100, stays at 300.
    _offset += rel - rel * (next / _scale);
    _scale = next;
    // Clamping near an edge can move the anchored point after all.
    clampOffset();
    update();
    Q_EMIT transformChanged();
}

void ZoomViewer::panBy(QPointF delta) {
    // Along an axis where the picture is no larger than the box, the clamp brings the offset back
    // to 0.
    _offset += delta;
    clampOffset();
    update();
    Q_EMIT transformChanged();
}

bool ZoomViewer::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The pinch value is a relative change, so 0.1 zooms by 1.1.
            zoomBy(1 + gesture->value(), gesture->position());
            return true;
        }
        if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
            // Toggles: when zoomed in, the view returns to fitted; otherwise it zooms to twice
            // fitted.
            if (_scale > 1.01) reset();
            else zoomBy(2, gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomViewer::wheelEvent(QWheelEvent* event) {
    // A wheel notch is 120, so one notch zooms by 1.2 and one notch back by 1/1.2. Movement with
    // no vertical part is ignored.
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    zoomBy(qPow(1.2, steps), event->position());
    event->accept();
}

void ZoomViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _dragging = true;
    _moved = false;
    _lastPos = _pressPos = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void ZoomViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) return;
    const QPointF delta = event->position() - _lastPos;
    _lastPos = event->position();
    // A move of more than 4 pixels (Manhattan distance) from the press makes this a drag, not a
    // click.
    if ((event->position() - _pressPos).manhattanLength() > 4) _moved = true;
    panBy(delta);
}

void ZoomViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_dragging) return;
    _dragging = false;
    setCursor(Qt::OpenHandCursor);
    // Only a press and release without a drag, landing outside the picture, counts as a click
    // outside.
    if (!_moved && !pictureRect().contains(event->position())) Q_EMIT clickedOutside();
}

void ZoomViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click outside the picture does nothing.
    if (!pictureRect().contains(event->position())) return;
    if (_scale > 1.01) reset();
    else zoomBy(2, event->position());
}

void ZoomViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A smaller box allows less offset, so the current offset is clamped again.
    clampOffset();
}

void ZoomViewer::paintEvent(QPaintEvent*) {
    if (_pixmap.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = pictureRect();
    QPainterPath clip;
    // The corner radius grows with the zoom, so the corners keep their size relative to the
    // picture.
    clip.addRoundedRect(target, _radius * _scale, _radius * _scale);
    p.setClipPath(clip);
    p.drawPixmap(target, _pixmap, QRectF(_pixmap.rect()));
}

}  // namespace kit
