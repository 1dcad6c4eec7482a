// A value that runs from 0 to 1 (forward) or back (reverse) over a duration on the clock in force,
// so transitions play the same in the application and, instantly, under a manual clock in tests.
#pragma once

#include "kit/async/clock.h"

#include <QEasingCurve>
#include <QObject>

namespace kit {

class Animation : public QObject {
    Q_OBJECT
public:
    enum class Direction { Forward, Reverse };

    explicit Animation(QObject* parent = nullptr);

    // reverseMs < 0 uses the forward duration for the way back too.
    void setDuration(int forwardMs, int reverseMs = -1);
    void setCurve(const QEasingCurve& curve) { _curve = curve; }
    // When repeating, a forward run starts again at 0 each time it reaches 1 (spinners).
    void setRepeating(bool repeating) { _repeating = repeating; }

    double value() const { return _value; }            // linear progress, 0..1
    double curved() const { return _curve.valueForProgress(_value); }
    bool isRunning() const { return _frame.isActive(); }
    Direction direction() const { return _direction; }

    void forward();
    void reverse();
    void stop();
    void setValue(double value);

    // The ease-out cubic curve shared by the page, dialog and toast transitions
    // (control points 0.215, 0.61, 0.355, 1.0).
    static QEasingCurve easeOutCubic();
    static constexpr int kFrameMs = 16;

Q_SIGNALS:
    void valueChanged(double value);
    void finished(kit::Animation::Direction direction);

private:
    void run(Direction direction);
    void tick();

    int _forwardMs = 200;
    int _reverseMs = 200;
    QEasingCurve _curve{QEasingCurve::Linear};
    bool _repeating = false;
    double _value = 0.0;
    double _startValue = 0.0;
    qint64 _startMs = 0;
    Direction _direction = Direction::Forward;
    Timer _frame;
};

}  // namespace kit
