#include "kit/async/user_activity.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputEvent>
#include <QStyleHints>

namespace kit {

UserActivity& UserActivity::instance() {
    static UserActivity* watch = new UserActivity;  // lives for the process, like the application
    return *watch;
}

UserActivity::UserActivity() {
    _epoch = clockEpoch();
    _lastInputMs = clock().nowMs();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        _active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    if (_active) armRest();
    else setResting(true);
}

bool UserActivity::isResting() {
    followClock();
    return _resting;
}

bool UserActivity::isWaitingToRest() {
    followClock();
    return _restTimer.isActive();
}

void UserActivity::followClock() {
    if (_epoch == clockEpoch()) return;
    _epoch = clockEpoch();
    _restTimer.stop();
    if (!_active) return;
    _lastInputMs = clock().nowMs();
    armRest();
    setResting(false);
}

bool UserActivity::eventFilter(QObject* watched, QEvent* event) {
    // Sees every event of the program: only the type is looked at.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::NativeGesture:
        onInput();
        break;
    case QEvent::ApplicationStateChange:  // the platform's word: the program came to the front or left it
        if (watched == QCoreApplication::instance())
            onApplicationState(static_cast<QApplicationStateChangeEvent*>(event)->applicationState());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void UserActivity::onInput() {
    followClock();
    _lastInputMs = clock().nowMs();
    if (!_active) return;  // input to a window that is not active (a pointer passing over it)
    if (!_restTimer.isActive()) armRest();
    setResting(false);
}

void UserActivity::onApplicationState(Qt::ApplicationState state) {
    followClock();
    _active = state == Qt::ApplicationActive;
    if (!_active) {
        _restTimer.stop();
        setResting(true);
        return;
    }
    // Coming to the front is the person's doing: it counts as input.
    onInput();
}

void UserActivity::armRest() {
    const qint64 due = _lastInputMs + kRestAfterMs - clock().nowMs();
    _restTimer.start(std::max<qint64>(0, due), [this] { restDue(); });
}

void UserActivity::restDue() {
    if (clock().nowMs() - _lastInputMs < kRestAfterMs) {
        armRest();  // input came since the timer was armed
        return;
    }
    setResting(true);
}

void UserActivity::setResting(bool resting) {
    if (resting == _resting) return;
    _resting = resting;
    // The caret shows steadily while the program rests (a flash time of 0 stops every text field's
    // blink timer) and blinks again at the platform's rate with the next input.
    QStyleHints* hints = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                             ? QGuiApplication::styleHints()
                             : nullptr;
    if (hints && resting && hints->cursorFlashTime() > 0) {
        _savedFlashMs = hints->cursorFlashTime();
        hints->setCursorFlashTime(0);
    } else if (hints && !resting && _savedFlashMs > 0) {
        hints->setCursorFlashTime(std::exchange(_savedFlashMs, 0));
    }
    Q_EMIT restingChanged(resting);
}

}  // namespace kit
