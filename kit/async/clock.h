// Time for every timer and animation of the application, behind one interface so tests can replace the
// wall clock with a manual one and advance it instantly.
#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

namespace kit {

class Clock {
public:
    using TimerId = quint64;
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale; only differences mean anything.
    virtual qint64 nowMs() const = 0;
    // Calls fn once, ms from now, on the event loop. Never calls fn from inside startTimer.
    virtual TimerId startTimer(qint64 ms, std::function<void()> fn) = 0;
    // Stops a pending timer; unknown or fired ids are ignored.
    virtual void cancelTimer(TimerId id) = 0;
};

// The clock in force: the system clock unless a test installed another.
Clock& clock();
// Installs a clock for the process (nullptr restores the system clock). The caller keeps ownership.
void setClock(Clock* clock);
// Changes at every setClock: times read before it belong to another scale (a clock's address may be
// taken again by the next one, so it cannot tell them apart).
quint64 clockEpoch();

// A clock that only moves when told to. Timers fire in due order, each with now() at its due time.
class ManualClock : public Clock {
public:
    qint64 nowMs() const override { return _now; }
    TimerId startTimer(qint64 ms, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;
    // Moves time forward by ms, firing every timer that falls due on the way (including timers that
    // fired timers start, when they fall due within the same span).
    void advance(qint64 ms);
    int pendingTimers() const { return int(_timers.size()); }

private:
    struct Pending {
        qint64 due;
        quint64 seq;
        bool operator<(const Pending& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };
    qint64 _now = 0;
    quint64 _seq = 0;
    std::map<Pending, std::pair<TimerId, std::function<void()>>> _timers;
};

// Installs a ManualClock for the lifetime of the object (tests).
class ScopedManualClock : public ManualClock {
public:
    ScopedManualClock() { setClock(this); }
    ~ScopedManualClock() override { setClock(nullptr); }
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;
};

// A single-shot timer on the clock in force; stopping or destroying it cancels the pending call.
class Timer {
public:
    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(qint64 ms, std::function<void()> fn);
    void stop();
    bool isActive() const { return _active; }

private:
    Clock* _clock = nullptr;
    Clock::TimerId _id = 0;
    bool _active = false;
    std::shared_ptr<int> _generation = std::make_shared<int>(0);
};

}  // namespace kit
