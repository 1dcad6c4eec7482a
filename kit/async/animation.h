// A value that runs from 0 to 1 (forward) or back (reverse) over a duration on the clock in force,
// so transitions play the same in the application and, instantly, under a manual clock in tests.
#pragma once

#include "kit/async/clock.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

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

    // Frames come every frameMs (kFrameMs unless set): a slow motion needs fewer of them.
    void setFrameMs(int frameMs) { _frameMs = qMax(1, frameMs); }
    int frameMs() const { return _frameMs; }
    // Holds the frames while `widget` cannot be seen: hidden (also under a page over it, or in a
    // minimised window) or in a window the platform does not show. The run goes on from where it was
    // once the widget can be seen again; stop() ends it as usual. For endless and decorative motion
    // only: a held run reports neither frames nor its end.
    void runOnlyWhileSeen(QWidget* widget);
    // Decorative motion: also holds while nobody is using the program (kit::UserActivity) and goes on
    // from where it was at the next input. Never for motion that shows work in progress.
    void restWhileIdle();

    double value() const { return _value; }            // linear progress, 0..1
    double curved() const { return _curve.valueForProgress(_value); }
    // Drawing frames: started, neither stopped nor finished, and not held.
    bool isRunning() const { return _wanted && !isHeld(); }
    // Started, but without frames until its widget can be seen again.
    bool isHeld() const { return _wanted && (_seen || _restsWhileIdle) && !_frame.isActive(); }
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
    class SeenWatch;
    void run(Direction direction);
    void tick();
    // Its widget is seen and, for decorative motion, somebody is using the program.
    bool mayShowFrames() const;
    void watchChanged();

    int _forwardMs = 200;
    int _reverseMs = 200;
    QEasingCurve _curve{QEasingCurve::Linear};
    bool _repeating = false;
    double _value = 0.0;
    double _startValue = 0.0;
    qint64 _startMs = 0;
    Direction _direction = Direction::Forward;
    int _frameMs = kFrameMs;
    bool _wanted = false;
    SeenWatch* _seen = nullptr;  // a child of this object, when the frames follow a widget
    bool _restsWhileIdle = false;
    Timer _frame;
};

}  // namespace kit
