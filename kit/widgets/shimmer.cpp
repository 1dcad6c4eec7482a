#include "kit/widgets/shimmer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kit {

Shimmer::Shimmer(QColor base, QColor highlight, qreal radius, QWidget* parent)
    : QWidget(parent), _base(std::move(base)), _highlight(std::move(highlight)), _radius(radius) {
    _sweep.setDuration(kPeriodMs);
    _sweep.setRepeating(true);
    connect(&_sweep, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    _sweep.runOnlyWhileSeen(this);  // sweeps only while it can be seen
    _sweep.forward();
}

void Shimmer::setColors(const QColor& base, const QColor& highlight) {
    _base = base;
    _highlight = highlight;
    update();
}

void Shimmer::setRadius(qreal radius) {
    _radius = radius;
    update();
}

void Shimmer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), _radius, _radius);
    const qreal w = width();
    // The band is as wide as the box and travels from fully left of it to fully right of it.
    const qreal centre = -w + 3 * w * _sweep.value();
    QLinearGradient band(QPointF(centre - w / 2, 0), QPointF(centre + w / 2, height() * 0.25));
    band.setColorAt(0.0, _base);
    band.setColorAt(0.35, _base);
    band.setColorAt(0.5, _highlight);
    band.setColorAt(0.65, _base);
    band.setColorAt(1.0, _base);
    band.setSpread(QGradient::PadSpread);
    p.fillPath(box, band);
}

}  // namespace kit
