#include "app/components/dashboard/rotating_wheel.h"

#include "kit/overlay/size_units.h"

#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

RotatingWheel::RotatingWheel(QWidget* parent) : QWidget(parent) {
    _turn.setDuration(kTurnMs);
    _turn.setRepeating(true);
    connect(&_turn, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
    const int side = sizeHint().height();
    setFixedSize(side, side);
}

QSize RotatingWheel::sizeHint() const {
    // A square 8.5 % of the window's height.
    const int side = std::max(40, int(kit::SizeUnits::sh(8.5)));
    return {side, side};
}

void RotatingWheel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _turn.forward();   // goes on from where it stopped
}

void RotatingWheel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _turn.stop();
}

void RotatingWheel::paintEvent(QPaintEvent*) {
    static QSvgRenderer renderer(u":/svgs/wheel.svg"_s);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle());
    p.translate(-width() / 2.0, -height() / 2.0);
    renderer.render(&p, QRectF(rect()));
}
