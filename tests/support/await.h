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
T await(QCoro::Task<T>&& task, int timeoutMs = 30000) {
    detail::Outcome<T> out;
    detail::capture(std::move(task), &out);
    detail::spinUntil(out.done, timeoutMs);
    if (out.error) std::rethrow_exception(out.error);
    return std::move(*out.value);
}

inline void await(QCoro::Task<>&& task, int timeoutMs = 30000) {
    detail::VoidOutcome out;
    detail::captureVoid(std::move(task), &out);
    detail::spinUntil(out.done, timeoutMs);
    if (out.error) std::rethrow_exception(out.error);
}

// Runs the event loop until `done()` holds or the time runs out.
template <typename Pred>
bool spinUntil(Pred done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

// Runs the event loop for `ms` milliseconds.
// A nested loop rather than processEvents, so objects deleted later are deleted too.
inline void spinFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace test_support
