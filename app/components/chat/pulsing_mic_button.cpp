/*
 * Paints a dictation stop button that pulses. A one-second animation runs forward and then
 * backward without end, and each value change repaints the halo, the disc and the icon scaled by
 * that value. A click calls the tap callback.
 */
#include "components/chat/pulsing_mic_button.h"

#include "kit/widgets/svg_icon.h"

#include <QPainter>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {
constexpr QRgb kRed = 0xFFDD3333;
}

PulsingMicButton::PulsingMicButton(std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _controller(this) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(u"Stop dictation"_s);
    _controller.setDuration(1000);
    connect(&_controller, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
    // Reversing at each end turns the one-shot animation into a loop: 0 to 1 over 1000 ms, back to
    // 0, and again.
    connect(&_controller, &kit::Animation::finished, this, [this](kit::Animation::Direction d) {
        if (d == kit::Animation::Direction::Forward) _controller.reverse();
        else _controller.forward();
    });
    // The callback is moved into the lambda, and an empty function is simply skipped.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
    _controller.runOnlyWhileSeen(this);  // nothing animates while nobody sees it
    _controller.forward();
}

void PulsingMicButton::paintEvent(QPaintEvent*) {
    const double v = _controller.value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // The halo: a 32-pixel circle whose opacity follows the breath.
    QColor halo = QColor::fromRgba(kRed);
    // Alpha runs from 0.2 at rest to 0.6 at the peak.
    halo.setAlphaF(float(0.2 + 0.4 * v));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(centre, 16, 16);
    // The button: a 16-pixel white microphone in 6 of padding, swelling by up to 15 %.
    const double scale = 1 + 0.15 * v;
    // The disc's diameter is the 16-pixel icon plus 6 of padding on each side, which is 28. Its
    // radius therefore goes from 14 at v = 0 to 16.1 at v = 1, just covering the 16-radius halo at
    // the peak.
    const double radius = (16 + 2 * 6) / 2.0 * scale;
    p.setBrush(QColor::fromRgba(kRed));
    p.drawEllipse(centre, radius, radius);
    const double side = 16 * scale;
    const QRectF iconRect(centre.x() - side / 2, centre.y() - side / 2, side, side);
    const qreal dpr = devicePixelRatioF();
    // The icon is rendered at the rounded-up size for the screen's pixel ratio on every paint,
    // then drawn into the exact, possibly fractional, rectangle.
    const QPixmap icon = kit::SvgIcon::render(u":/svgs/chat/mic.svg"_s, QSize(qCeil(side), qCeil(side)), Qt::white, dpr);
    p.drawPixmap(iconRect, icon, QRectF(QPointF(0, 0), QSizeF(icon.size())));
}
