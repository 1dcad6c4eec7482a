// Small helpers around QCoro tasks.
#pragma once

#include "kit/async/clock.h"
#include "kit/async/error.h"

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>

namespace kit {

// Waits ms on the clock in force (a manual clock in tests).
class DelayAwaiter {
public:
    explicit DelayAwaiter(qint64 ms) : _ms(ms) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        _timer = std::make_shared<Timer>();
        _timer->start(_ms, [handle] { handle.resume(); });  // the frame owns the timer: destroying it cancels
    }
    void await_resume() noexcept { _timer.reset(); }

private:
    qint64 _ms;
    std::shared_ptr<Timer> _timer;
};

inline DelayAwaiter delay(qint64 ms) { return DelayAwaiter(ms); }

// Starts a task without waiting for it. A failure the task does not catch itself goes to onError
// (which must not throw); without onError it is dropped.
void detach(QCoro::Task<> task, std::function<void(const Error&)> onError = {});

}  // namespace kit
