// A value made on a pool thread from the moment its owner is made, for a caller that needs it a little
// later (a page's first paint). get() hands it over once made, waits while the pool thread is making it,
// and makes it on the calling thread when the pool has not begun (a busy pool never holds the caller up
// longer than making it would). The value is made once, by one of the two.
#pragma once

#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kit {

template <typename T>
class Prepared {
public:
    // `make` runs once, on a thread of `pool` or on the thread of the first get(); it must not throw.
    explicit Prepared(std::function<T()> make, QThreadPool* pool = QThreadPool::globalInstance())
        : _state(std::make_shared<State>()) {
        _state->make = std::move(make);
        pool->start([state = _state] { state->makeUnlessBegun(); });
    }
    // A pool thread that has not begun makes nothing; one that has finishes into state it shares.
    ~Prepared() {
        std::lock_guard lock(_state->mutex);
        if (_state->stage == Stage::Waiting) _state->stage = Stage::Abandoned;
    }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // True once the value is made (by either thread).
    bool isReady() const {
        std::lock_guard lock(_state->mutex);
        return _state->stage == Stage::Made;
    }
    // The value; see the class comment for who makes it.
    const T& get() {
        if (_made) return *_made;
        std::unique_lock lock(_state->mutex);
        if (_state->stage == Stage::Waiting) {
            _state->stage = Stage::Making;
            lock.unlock();
            _state->finish(_state->make());
            lock.lock();
        }
        _state->done.wait(lock, [&] { return _state->stage == Stage::Made; });
        _made = &*_state->value;
        return *_made;
    }

private:
    enum class Stage { Waiting, Making, Made, Abandoned };
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        Stage stage = Stage::Waiting;
        std::function<T()> make;
        std::optional<T> value;

        void makeUnlessBegun() {
            {
                std::lock_guard lock(mutex);
                if (stage != Stage::Waiting) return;
                stage = Stage::Making;
            }
            finish(make());
        }
        void finish(T made) {
            {
                std::lock_guard lock(mutex);
                value = std::move(made);
                stage = Stage::Made;
            }
            done.notify_all();
        }
    };
    std::shared_ptr<State> _state;
    const T* _made = nullptr;
};

}  // namespace kit
