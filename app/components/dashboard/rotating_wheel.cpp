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
    // The wheel turns only while it can be seen; it goes on from where it stopped.
    _turn.runOnlyWhileSeen(this);
    connect(&_turn, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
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
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle());
    p.translate(-width() / 2.0, -height() / 2.0);
    p.drawPixmap(QPointF(0, 0), wheel);
}
