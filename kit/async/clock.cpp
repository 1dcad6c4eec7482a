#include "kit/async/clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <limits>

namespace kit {
namespace {

// Ids are unique across every clock of the process, so a stale id (from a clock a test has since
// replaced) can never cancel another clock's timer.
Clock::TimerId nextTimerId() {
    static Clock::TimerId next = 1;
    return next++;
}

// One event-loop timer per pending call, on a single object: a frame of an animation costs a timer
// event, not a timer object made, connected and deleted.
class SystemClock : public Clock {
public:
    SystemClock() { _elapsed.start(); }
    qint64 nowMs() const override { return _elapsed.elapsed(); }
    TimerId startTimer(qint64 ms, std::function<void()> fn) override {
        const TimerId id = nextTimerId();
        const int loopId = _owner.startTimer(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())),
                                             Qt::PreciseTimer);
        if (loopId == 0) return id;  // no event loop on this thread: Qt has said so
        _owner.pending.insert(loopId, {id, std::move(fn)});
        _loopIds.insert(id, loopId);
        return id;
    }
    void cancelTimer(TimerId id) override {
        const int loopId = _loopIds.take(id);
        if (loopId == 0) return;
        _owner.killTimer(loopId);
        _owner.pending.remove(loopId);
    }

private:
    struct Owner : QObject {
        explicit Owner(SystemClock& clock) : clock(clock) {}
        void timerEvent(QTimerEvent* event) override {
            const int loopId = event->timerId();
            killTimer(loopId);  // each call fires once
            auto [id, fn] = pending.take(loopId);
            clock._loopIds.remove(id);
            if (fn) fn();
        }
        SystemClock& clock;
        QHash<int, std::pair<TimerId, std::function<void()>>> pending;
    };

    QElapsedTimer _elapsed;
    QHash<TimerId, int> _loopIds;
    Owner _owner{*this};
};

Clock* g_override = nullptr;
quint64 g_epoch = 0;


SystemClock& systemClock() {
    static SystemClock* instance = new SystemClock;  // lives for the process, like the event loop
    return *instance;
}

}  // namespace

Clock& clock() { return g_override ? *g_override : systemClock(); }

void setClock(Clock* clock) {
    g_override = clock;
    ++g_epoch;
}

quint64 clockEpoch() { return g_epoch; }

Clock::TimerId ManualClock::startTimer(qint64 ms, std::function<void()> fn) {
    const TimerId id = nextTimerId();
    _timers.emplace(Pending{_now + qMax<qint64>(0, ms), _seq++}, std::make_pair(id, std::move(fn)));
    return id;
}

void ManualClock::cancelTimer(TimerId id) {
    for (auto it = _timers.begin(); it != _timers.end(); ++it) {
        if (it->second.first == id) {
            _timers.erase(it);
            return;
        }
    }
}

void ManualClock::advance(qint64 ms) {
    const qint64 target = _now + qMax<qint64>(0, ms);
    while (!_timers.empty() && _timers.begin()->first.due <= target) {
        auto node = _timers.extract(_timers.begin());
        _now = node.key().due;
        node.mapped().second();
    }
    _now = target;
}

void Timer::start(qint64 ms, std::function<void()> fn) {
    stop();
    _clock = &clock();
    _active = true;
    // The generation guards against a fire that races with a restart on the same clock.
    const int generation = ++*_generation;
    std::weak_ptr<int> weak = _generation;
    _id = _clock->startTimer(ms, [this, weak, generation, fn = std::move(fn)] {
        auto alive = weak.lock();
        if (!alive || *alive != generation) return;
        _active = false;
        fn();
    });
}

void Timer::stop() {
    // A test may have swapped the clock since; its timers died with it and the generation guard
    // already silences any late call.
    if (_active && _clock && _clock == &clock()) _clock->cancelTimer(_id);
    ++*_generation;
    _active = false;
    _clock = nullptr;
}

}  // namespace kit
