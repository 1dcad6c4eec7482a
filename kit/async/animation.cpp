#include "kit/async/animation.h"

#include <QPointF>

namespace kit {

Animation::Animation(QObject* parent) : QObject(parent) {}

void Animation::setDuration(int forwardMs, int reverseMs) {
    _forwardMs = qMax(1, forwardMs);
    _reverseMs = reverseMs < 0 ? _forwardMs : qMax(1, reverseMs);
}

QEasingCurve Animation::easeOutCubic() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
    return curve;
}

void Animation::forward() { run(Direction::Forward); }
void Animation::reverse() { run(Direction::Reverse); }

void Animation::stop() { _frame.stop(); }

void Animation::setValue(double value) {
    _frame.stop();
    _value = qBound(0.0, value, 1.0);
    Q_EMIT valueChanged(_value);
}

void Animation::run(Direction direction) {
    _direction = direction;
    _startValue = _value;
    _startMs = clock().nowMs();
    const bool atEnd = direction == Direction::Forward ? _value >= 1.0 : _value <= 0.0;
    if (atEnd && !(_repeating && direction == Direction::Forward)) {
        // Already there: report it on the next turn, never from inside forward()/reverse(), so a
        // listener that deletes the owner cannot pull the object out from under its caller.
        _frame.start(0, [this, direction] { Q_EMIT finished(direction); });
        return;
    }
    if (atEnd) _startValue = _value = 0.0;
    _frame.start(kFrameMs, [this] { tick(); });
}

void Animation::tick() {
    const qint64 elapsed = clock().nowMs() - _startMs;
    const bool fwd = _direction == Direction::Forward;
    // The whole run takes the full duration; a run from the middle takes the matching share of it.
    const double span = fwd ? 1.0 - _startValue : _startValue;
    const double total = (fwd ? _forwardMs : _reverseMs) * span;
    const double progress = total <= 0 ? 1.0 : qMin(1.0, elapsed / total);
    _value = fwd ? _startValue + span * progress : _startValue - span * progress;
    Q_EMIT valueChanged(_value);
    if (progress < 1.0) {
        _frame.start(kFrameMs, [this] { tick(); });
        return;
    }
    if (fwd && _repeating) {
        _startValue = _value = 0.0;
        _startMs = clock().nowMs();
        _frame.start(kFrameMs, [this] { tick(); });
        return;
    }
    Q_EMIT finished(_direction);
}

}  // namespace kit
