/*
 * Draws a ring whose form follows _value: with a value, that share of the circle clockwise from
 * twelve o'clock; without one, a turning arc driven by a repeating one-second animation.
 * updateSpin keeps the animation running only while no value is set.
 */
#include "kit/widgets/progress_ring.h"

#include <QPainter>
#include <QtMath>

namespace kit {

ProgressRing::ProgressRing(int diameter, qreal stroke, QColor color, QWidget* parent)
    : QWidget(parent), _diameter(diameter), _stroke(stroke), _color(std::move(color)) {
    // Mouse events pass through to whatever lies beneath the ring.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(_diameter, _diameter);
    _spin.setDuration(1000);
    _spin.setRepeating(true);
    connect(&_spin, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    _spin.runOnlyWhileSeen(this);  // turns only while it can be seen
    updateSpin();
}

void ProgressRing::setColor(const QColor& color) {
    _color = color;
    update();
}

void ProgressRing::setTrackColor(const QColor& color) {
    _track = color;
    update();
}

void ProgressRing::setStrokeWidth(qreal stroke) {
    _stroke = stroke;
    update();
}

void ProgressRing::setDiameter(int diameter) {
    _diameter = diameter;
    setFixedSize(_diameter, _diameter);
    updateGeometry();
}

void ProgressRing::setValue(std::optional<qreal> value) {
    // Values outside 0..1 are clamped: 1.3 becomes 1, and -0.2 becomes 0.
    if (value) value = qBound<qreal>(0.0, *value, 1.0);
    _value = value;
    updateSpin();
    update();
}

void ProgressRing::updateSpin() {
    const bool want = !_value;
    // It starts only when stopped, so setting nullopt again does not restart the turn.
    if (want && !_spin.isRunning()) _spin.forward();
    if (!want) _spin.stop();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = _stroke / 2;
    // Inset by half the stroke so the pen's full width stays inside: diameter 24 with stroke 2
    // gives a 22-pixel circle through the stroke's centre.
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    if (_track.isValid()) {
        p.setPen(QPen(_track, _stroke));
        p.drawEllipse(r);
    }
    QPen pen(_color, _stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt angles are in 1/16 degree, counter-clockwise from three o'clock.
    if (_value) {
        // A negative span runs clockwise: a value of 0.25 gives -1440, a quarter circle from
        // twelve to three o'clock.
        p.drawArc(r, 90 * 16, -int(*_value * 360 * 16));
        return;
    }
    const qreal t = _spin.value();
    // The arc grows and shrinks while the whole ring turns, like the platform spinners.
    const qreal sweep = 40 + 220 * (0.5 - 0.5 * qCos(2 * M_PI * t));
    // The start moves back 540° each cycle, one and a half turns, so each cycle's arc begins at a
    // different place.
    const qreal start = 90 - 360 * t - 720 * t * 0.25;
    p.drawArc(r, int(start * 16), -int(sweep * 16));
}

}  // namespace kit
