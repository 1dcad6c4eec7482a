// Whether a person is using the program: some input (a key, a pointer move, a click, a wheel turn, a
// touch) in any of its windows within the last kRestAfterMs, while one of its windows is the active one.
// Decorative motion and the text caret's blink rest while nobody is, so that a program left alone wakes
// for nothing; the next input brings them back. Time is the clock in force, so tests drive it.
#pragma once

#include "kit/async/clock.h"

#include <QObject>

namespace kit {

class UserActivity : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRestAfterMs = 5'000;

    // The program's one watch, made at first use; it sees the input of every window from then on.
    static UserActivity& instance();

    // Nobody has touched the program for kRestAfterMs, or none of its windows is active.
    bool isResting();
    // The watch's own wake-up, due kRestAfterMs after the last input (none while resting).
    bool isWaitingToRest();

Q_SIGNALS:
    void restingChanged(bool resting);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UserActivity();
    void onInput();
    void onApplicationState(Qt::ApplicationState state);
    // Checks when the rest is due; the timer is armed once per span of input, not at every event.
    void armRest();
    void restDue();
    void setResting(bool resting);
    // A clock installed since the last look (tests): its scale starts afresh, as at the program's start.
    void followClock();

    quint64 _epoch = 0;
    qint64 _lastInputMs = 0;
    bool _active = false;
    bool _resting = false;
    int _savedFlashMs = 0;  // the caret's flash time while it rests (0 while it blinks)
    Timer _restTimer;
};

}  // namespace kit
