// sign_in_bench: e-mail and password sign-in and registration through AuthService over the embedded
// backend, all in this one thread's event loop, as in the application.
//   BM_SignIn/<case>   from calling login to its answer (target: within 1.5 s); the counter stall_ms is
//                      the longest the event loop went without turning meanwhile (target: 16 ms at most),
//                      event_ms the longest one event took to handle (the loop's own work, without what
//                      the machine's other load adds); the slowest event is named on stderr
//                      cases: 0 the right password, 1 a wrong password, 2 an address without an account
//   BM_Register        registering a new address (a fresh argon2id hash), the same figures
#include "bench/bench_main.h"
#include "bench/service_environment.h"
#include "app/services/auth_service.h"
#include "plugins/auth/client/firebase_auth.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Environment = bench::ServiceEnvironment;

// Times the handling of every event delivered from the loop (the outermost only: an event sent while
// handling another belongs to it).
class TimedApp : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (_depth++ > 0 || !_watching) {
            const bool r = QCoreApplication::notify(receiver, event);
            --_depth;
            return r;
        }
        const char* cls = receiver->metaObject()->className();
        const int type = int(event->type());
        QElapsedTimer t;
        t.start();
        const bool r = QCoreApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        --_depth;
        if (ns > longestNs) {
            longestNs = ns;
            longestWhat = QStringLiteral("%1 event %2").arg(QString::fromLatin1(cls)).arg(type);
        }
        return r;
    }
    void watch(bool on) {
        _watching = on;
        if (on) longestNs = 0;
    }
    qint64 longestNs = 0;
    QString longestWhat;

private:
    int _depth = 0;
    bool _watching = false;
};
TimedApp* app() { return static_cast<TimedApp*>(QCoreApplication::instance()); }

std::unique_ptr<Environment> g_env;
const QString kEmail = u"ada@example.org"_s;
const QString kPassword = u"Correct-horse-7"_s;
int g_registered = 0;

Environment& env() {
    if (!g_env) {
        g_env = std::make_unique<Environment>();
        test_support::await(AuthService::signUp(kEmail, kPassword, u"Ada"_s));
        test_support::await(AuthService::signOut());
    }
    return *g_env;
}

// Watches the event loop while it runs: a precise 1 ms timer notes each turn, and the longest gap
// between two turns (less the timer's own period) is how long the loop was held up.
class StallWatch {
public:
    StallWatch() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        _longest = 0;
        _clock.start();
        _last = 0;
        _timer.start();
    }
    double stop() {
        tick();
        _timer.stop();
        return std::max(0.0, double(_longest) / 1e6 - 1.0);
    }

private:
    void tick() {
        const qint64 now = _clock.nsecsElapsed();
        _longest = std::max(_longest, now - _last);
        _last = now;
    }
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

// Runs the event loop until the task ends; answers whether it succeeded.
template <typename T>
bool finish(QCoro::Task<T>&& task) {
    try {
        test_support::await(std::move(task));
        return true;
    } catch (...) {
        return false;
    }
}

struct Figures {
    std::vector<double> ms, stalls, events;
    QString slowest;
    double slowestMs = 0;
    void note(double elapsed, double stall) {
        ms.push_back(elapsed);
        stalls.push_back(stall);
        const double event = double(app()->longestNs) / 1e6;
        events.push_back(event);
        if (event > slowestMs) {
            slowestMs = event;
            slowest = app()->longestWhat;
        }
    }
    void report(benchmark::State& state, const char* name) const {
        state.counters["p95_ms"] = bench::percentile(ms, 0.95);
        state.counters["stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
        state.counters["stall_p95_ms"] = bench::percentile(stalls, 0.95);
        state.counters["event_ms"] = *std::max_element(events.begin(), events.end());
        state.counters["event_p95_ms"] = bench::percentile(events, 0.95);
        fprintf(stderr, "%s: slowest event %.1f ms: %s\n", name, slowestMs, qPrintable(slowest));
    }
};

void BM_SignIn(benchmark::State& state) {
    Environment& e = env();
    const int which = int(state.range(0));
    const QString email = which == 2 ? u"nobody@example.org"_s : kEmail;
    const QString password = which == 0 ? kPassword : u"Wrong-horse-7"_s;
    StallWatch watch;
    Figures f;
    for (auto _ : state) {
        e.clock().advance(16 * 60 * 1000);  // failed tries of earlier rounds no longer count
        watch.start();
        app()->watch(true);
        QElapsedTimer t;
        t.start();
        const bool ok = finish(AuthService::login(email, password));
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        app()->watch(false);
        f.note(elapsed, watch.stop());
        if (ok != (which == 0)) state.SkipWithError("the sign-in did not answer as expected");
        state.SetIterationTime(elapsed / 1000.0);
        state.PauseTiming();
        if (ok) finish(AuthService::signOut());
        state.ResumeTiming();
    }
    const QByteArray name = "BM_SignIn/" + QByteArray::number(which);
    f.report(state, name.constData());
}
BENCHMARK(BM_SignIn)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Register(benchmark::State& state) {
    env();
    StallWatch watch;
    Figures f;
    for (auto _ : state) {
        const QString email = u"new%1@example.org"_s.arg(++g_registered);
        watch.start();
        app()->watch(true);
        QElapsedTimer t;
        t.start();
        const bool ok = finish(AuthService::signUp(email, kPassword, u"New"_s));
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        app()->watch(false);
        f.note(elapsed, watch.stop());
        if (!ok) state.SkipWithError("the registration failed");
        state.SetIterationTime(elapsed / 1000.0);
        state.PauseTiming();
        finish(AuthService::signOut());
        state.ResumeTiming();
    }
    f.report(state, "BM_Register");
}
BENCHMARK(BM_Register)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // The backend goes while the application still stands.
    return bench::runInPrivateHome<TimedApp>(argc, argv, [] { g_env.reset(); });
}
