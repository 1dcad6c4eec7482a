#include "kit/async/animation.h"

#include "kit/async/user_activity.h"

#include <QEvent>
#include <QPointF>
#include <QWidget>
#include <QWindow>

namespace kit {

// Tells its animation when the widget comes into sight and goes out of it: its own show and hide events
// (a minimised window hides its widgets too, and a page under another one is hidden) and the exposure of
// its window (a window the platform does not show: unmapped, or fully covered where the platform says so).
class Animation::SeenWatch : public QObject {
public:
    SeenWatch(QWidget* widget, Animation* owner) : QObject(owner), _widget(widget), _owner(owner) {
        widget->installEventFilter(this);
        watchWindow();
    }

    bool seen() const {
        if (!_widget || _hiddenByEvent || !_widget->isVisible()) return false;
        return !_widget->window()->isMinimized() && !_windowUnexposed;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
            if (watched == _widget) {
                _hiddenByEvent = false;
                watchWindow();
                _owner->watchChanged();
            }
            break;
        case QEvent::Hide:
            if (watched == _widget) {
                // Also a spontaneous hide (the window minimised), which leaves the widget "visible".
                _hiddenByEvent = true;
                _owner->watchChanged();
            }
            break;
        case QEvent::Expose:
            if (watched == _window) {
                _windowUnexposed = !_window->isExposed();
                _owner->watchChanged();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The window may change when the widget moves to another one; it is looked up again at every show.
    void watchWindow() {
        QWindow* handle = _widget ? _widget->window()->windowHandle() : nullptr;
        if (handle == _window) return;
        if (_window) _window->removeEventFilter(this);
        _window = handle;
        _windowUnexposed = false;  // until the platform says otherwise: a window being shown is exposed soon
        if (_window) _window->installEventFilter(this);
    }

    QPointer<QWidget> _widget;
    QPointer<QWindow> _window;
    bool _windowUnexposed = false;  // the platform's last word on the window: not shown
    bool _hiddenByEvent = false;    // hidden since its last show
    Animation* _owner;
};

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

void Animation::stop() {
    _wanted = false;
    _frame.stop();
}

void Animation::runOnlyWhileSeen(QWidget* widget) {
    delete _seen;
    _seen = widget ? new SeenWatch(widget, this) : nullptr;
    watchChanged();
}

void Animation::restWhileIdle() {
    if (_restsWhileIdle) return;
    _restsWhileIdle = true;
    connect(&UserActivity::instance(), &UserActivity::restingChanged, this, &Animation::watchChanged);
    watchChanged();
}

bool Animation::mayShowFrames() const {
    if (_seen && !_seen->seen()) return false;
    return !_restsWhileIdle || !UserActivity::instance().isResting();
}

void Animation::watchChanged() {
    if (!_wanted) return;
    if (!mayShowFrames()) {
        _frame.stop();  // held: _wanted stays, so the run goes on once it may show frames again
        return;
    }
    if (!_frame.isActive()) run(_direction);
}

void Animation::setValue(double value) {
    _wanted = false;
    _frame.stop();
    _value = qBound(0.0, value, 1.0);
    Q_EMIT valueChanged(_value);
}

void Animation::run(Direction direction) {
    _direction = direction;
    _startValue = _value;
    _startMs = clock().nowMs();
    _wanted = true;
    if (!mayShowFrames()) {
        _frame.stop();  // held until the widget can be seen (and, for decoration, somebody is there)
        return;
    }
    const bool atEnd = direction == Direction::Forward ? _value >= 1.0 : _value <= 0.0;
    if (atEnd && !(_repeating && direction == Direction::Forward)) {
        // Already there: report it on the next turn, never from inside forward()/reverse(), so a
        // listener that deletes the owner cannot pull the object out from under its caller.
        _frame.start(0, [this, direction] {
            _wanted = false;
            Q_EMIT finished(direction);
        });
        return;
    }
    if (atEnd) _startValue = _value = 0.0;
    _frame.start(_frameMs, [this] { tick(); });
}

void Animation::tick() {
    const qint64 elapsed = clock().nowMs() - _startMs;
    const bool fwd = _direction == Direction::Forward;
    // The whole run takes the full duration; a run from the middle takes the matching share of it.
    const double span = fwd ? 1.0 - _startValue : _startValue;
    const double total = (fwd ? _forwardMs : _reverseMs) * span;
    const double progress = total <= 0 ? 1.0 : qMin(1.0, elapsed / total);
    _value = fwd ? _startValue + span * progress : _startValue - span * progress;
    const bool wrap = progress >= 1.0 && fwd && _repeating;
    // The next frame is due before the listeners hear of this one, so that a run stays running while
    // they look (one that stops or restarts it replaces it); a widget gone out of sight holds it.
    if (progress < 1.0 || wrap) {
        if (wrap) {
            _startValue = 0.0;  // the next frame starts the turn again; this one still shows its end
            _startMs = clock().nowMs();
        }
        if (mayShowFrames()) _frame.start(_frameMs, [this] { tick(); });
        Q_EMIT valueChanged(_value);
        return;
    }
    _wanted = false;
    Q_EMIT valueChanged(_value);
    Q_EMIT finished(_direction);
}

}  // namespace kit
