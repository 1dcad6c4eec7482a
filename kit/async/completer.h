// A result that arrives later, awaited by any number of coroutines (for example the value a dialog
// was closed with). Waiters resume on a later event-loop turn, never inside complete().
#pragma once

#include <QCoroTask>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

template <class T>
class Completer {
public:
    Completer() : _state(std::make_shared<State>()) {}

    // The first completion wins; later ones are ignored.
    void complete(T value) {
        if (_state->value) return;
        _state->value = std::move(value);
        auto waiters = std::move(_state->waiters);
        for (auto handle : waiters) QTimer::singleShot(0, [handle] { handle.resume(); });
    }
    bool isCompleted() const { return _state->value.has_value(); }

    QCoro::Task<T> future() const {
        auto state = _state;
        // A named awaiter: g++ 12 destroys a temporary awaiter twice, which would drop the state early.
        Awaiter awaiter{state};
        co_await awaiter;
        co_return *state->value;
    }

private:
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<State> _state;
};

}  // namespace kit
