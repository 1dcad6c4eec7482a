#include "app/components/dashboard/rotating_wheel.h"

#include "kit/overlay/size_units.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

RotatingWheel::RotatingWheel(QWidget* parent) : QWidget(parent) {
    _turn.setDuration(kTurnMs);
    _turn.setRepeating(true);
    // The wheel turns only while it can be seen and somebody is using the program (it is decoration);
    // it goes on from where it stopped.
    _turn.runOnlyWhileSeen(this);
    _turn.restWhileIdle();
    connect(&_turn, &kit::Animation::valueChanged, this, &RotatingWheel::nextFrame);
    const int side = sizeHint().height();
    setFixedSize(side, side);
    fitFrameRate();
    _turn.forward();
}

QSize RotatingWheel::sizeHint() const {
    // A square 8.5 % of the window's height.
    const int side = std::max(40, int(kit::SizeUnits::sh(8.5)));
    return {side, side};
}

int RotatingWheel::frameMsFor(double sideDevicePixels) {
    const double rimPixelsPerTurn = std::numbers::pi * std::max(1.0, sideDevicePixels);
    const int ms = int(std::lround(kTurnMs / rimPixelsPerTurn));
    return std::clamp(ms, kit::Animation::kFrameMs, 100);
}

void RotatingWheel::fitFrameRate() { _turn.setFrameMs(frameMsFor(width() * devicePixelRatioF())); }

void RotatingWheel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitFrameRate();
    dropBackdrop();
}

void RotatingWheel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    dropBackdrop();
}

void RotatingWheel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ParentChange:
        dropBackdrop();
        break;
    default:
        break;
    }
}

QPoint RotatingWheel::placeInWindow() const { return mapTo(window(), QPoint(0, 0)); }

void RotatingWheel::nextFrame() {
    // Scrolled or moved with its page, or onto a screen of another pixel ratio: what is behind it changed.
    if (!_backdrop.isNull() &&
        (placeInWindow() != _backdropAt || _backdrop.devicePixelRatio() != devicePixelRatioF()))
        dropBackdrop();
    update();
}

void RotatingWheel::dropBackdrop() {
    _backdrop = QPixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (_backdropQueued) return;
    _backdropQueued = true;
    // Taken once the change has settled (a new look is painted, a layout is done), outside any painting.
    QMetaObject::invokeMethod(this, &RotatingWheel::takeBackdrop, Qt::QueuedConnection);
}

void RotatingWheel::takeBackdrop() {
    _backdropQueued = false;
    if (!isVisible() || size().isEmpty()) return;  // taken again when shown
    const qreal ratio = devicePixelRatioF();
    QPixmap backdrop((QSizeF(size()) * ratio).toSize());
    backdrop.setDevicePixelRatio(ratio);
    backdrop.fill(Qt::transparent);
    // Each ancestor's own painting, from the window down, as Qt paints them under a see-through child:
    // the window with its background, the others with whatever they fill or draw themselves.
    QList<QWidget*> ancestors;
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) ancestors.prepend(w);
    for (QWidget* w : ancestors) {
        const QRect square(mapTo(w, QPoint(0, 0)), size());
        w->render(&backdrop, QPoint(0, 0), QRegion(square),
                  w->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    _backdrop = std::move(backdrop);
    _backdropAt = placeInWindow();
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

const QPixmap& RotatingWheel::picture() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (_picture.size() != pixels || _picture.devicePixelRatio() != ratio) {
        QPixmap made(pixels);
        made.fill(Qt::transparent);
        {
            QPainter p(&made);
            p.setRenderHint(QPainter::Antialiasing);
            QSvgRenderer renderer(u":/svgs/wheel.svg"_s);
            renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        made.setDevicePixelRatio(ratio);
        _picture = std::move(made);
    }
    return _picture;
}

void RotatingWheel::paintEvent(QPaintEvent*) {
    const QPixmap& wheel = picture();
    QPainter p(this);
    if (!_backdrop.isNull()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawPixmap(QPointF(0, 0), _backdrop);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle());
    p.translate(-width() / 2.0, -height() / 2.0);
    p.drawPixmap(QPointF(0, 0), wheel);
}
