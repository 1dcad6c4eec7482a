// Runs the event loop until a task finishes and hands back its value or rethrows its exception.
// (QCoro::waitFor never returns when the awaited task throws, so tests use this instead.)
// Gives up after `timeoutMs`, failing the test instead of hanging it.
#pragma once

#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

namespace test_support {

// How long a wait for something to happen may take before the test fails. A wait returns as soon as
// its condition holds, so this only costs time when the test fails anyway; it is generous because the
// suite also runs on small machines busy with other work, where a first snapshot can take seconds.
inline constexpr int kPatienceMs = 30000;

namespace detail {
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
struct VoidOutcome {
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, Outcome<T>* out) {
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, VoidOutcome* out) {
    try {
        co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

inline void spinUntil(const bool& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!done) throw std::runtime_error("timed out waiting for a task");
}
}  // namespace detail

template <typename T>
T await(QCoro::Task<T>&& task, int timeoutMs = kPatienceMs) {
    detail::Outcome<T> out;
    detail::capture(std::move(task), &out);
    detail::spinUntil(out.done, timeoutMs);
    if (out.error) std::rethrow_exception(out.error);
    return std::move(*out.value);
}

inline void await(QCoro::Task<>&& task, int timeoutMs = kPatienceMs) {
    detail::VoidOutcome out;
    detail::captureVoid(std::move(task), &out);
    detail::spinUntil(out.done, timeoutMs);
    if (out.error) std::rethrow_exception(out.error);
}

// Runs the event loop until `done()` holds or the time runs out; answers whether it holds. A wait for
// something that must NOT happen is `staysFalse`, with its own short window, never this.
template <typename Pred>
[[nodiscard]] bool spinUntil(Pred done, int timeoutMs = kPatienceMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// Runs the event loop for `windowMs` and answers whether `happened()` stayed false all along: the
// check that something does not happen (within a window that stands for "soon").
template <typename Pred>
[[nodiscard]] bool staysFalse(Pred happened, int windowMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < windowMs) {
        if (happened()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return !happened();
}

// Runs the event loop for `ms` milliseconds: lets queued work run when there is nothing to wait for.
// A nested loop rather than processEvents, so objects deleted later are deleted too.
inline void spinFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace test_support
