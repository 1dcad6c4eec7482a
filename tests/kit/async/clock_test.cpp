/*
 * Checks the manual clock and the helpers built on it. Timers fire in due order, including timers
 * that callbacks start while the clock advances. kit::Timer drops its pending call on restart, on
 * destruction and when stopped by another timer's callback. kit::delay resumes a coroutine only
 * when the clock reaches the delay. An exception left uncaught in a detached task reaches the
 * given handler.
 */
#include "kit/async/clock.h"
#include "kit/async/task.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <vector>

using kit::ScopedManualClock;

TEST(ManualClock, FiresTimersInDueOrderIncludingOnesStartedOnTheWay) {
    ScopedManualClock clock;
    std::vector<std::pair<QString, qint64>> fired;
    clock.startTimer(30, [&] { fired.push_back({"30", clock.nowMs()}); });
    clock.startTimer(10, [&] {
        fired.push_back({"10", clock.nowMs()});
        // Started at 10, this is due at 15, before the 30 ms timer, so it fires within the same
        // advance(40).
        clock.startTimer(5, [&] { fired.push_back({"10+5", clock.nowMs()}); });
        // Due at 60, past 40, so it fires only in the second advance.
        clock.startTimer(50, [&] { fired.push_back({"10+50", clock.nowMs()}); });
    });
    const auto cancelled = clock.startTimer(20, [&] { fired.push_back({"20", clock.nowMs()}); });
    clock.cancelTimer(cancelled);

    clock.advance(40);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(QString("10"), qint64(10)));
    EXPECT_EQ(fired[1], std::make_pair(QString("10+5"), qint64(15)));
    EXPECT_EQ(fired[2], std::make_pair(QString("30"), qint64(30)));
    EXPECT_EQ(clock.nowMs(), 40);
    // 40 + 20 reaches 60, when the 10+50 timer is due.
    clock.advance(20);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[3].second, 60);
}

TEST(Timer, RestartAndDestructionCancelThePendingCall) {
    ScopedManualClock clock;
    int a = 0, b = 0;
    {
        kit::Timer timer;
        timer.start(100, [&] { ++a; });
        clock.advance(50);
        // Restarting at 50 moves the due time to 150, so nothing fires at 110 and only b fires at
        // 150.
        timer.start(100, [&] { ++b; });  // the first call must never come
        clock.advance(60);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        EXPECT_TRUE(timer.isActive());
        clock.advance(40);
        EXPECT_EQ(b, 1);
        EXPECT_FALSE(timer.isActive());
        // The timer is destroyed at the end of the block while this call is pending, so the call
        // never comes and no timers remain.
        timer.start(10, [&] { ++b; });
    }
    clock.advance(100);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(Timer, StopFromInsideAnotherTimersCallbackHolds) {
    ScopedManualClock clock;
    kit::Timer first, second;
    int secondFired = 0;
    first.start(10, [&] { second.stop(); });
    // Both are due at 10; the first one's callback stops this one before it fires.
    second.start(10, [&] { ++secondFired; });  // due at the same time, after the first
    clock.advance(10);
    EXPECT_EQ(secondFired, 0);
}

namespace {
QCoro::Task<int> waitThenAnswer(int* stage) {
    *stage = 1;
    co_await kit::delay(2300);
    *stage = 2;
    co_return 42;
}
}  // namespace

TEST(Delay, ResumesOnlyWhenTheClockReachesTheDelay) {
    ScopedManualClock clock;
    int stage = 0;
    int answer = 0;
    auto task = waitThenAnswer(&stage).then([&](int v) { answer = v; });
    // The coroutine runs at once up to its co_await, so stage is already 1.
    EXPECT_EQ(stage, 1);
    clock.advance(2299);
    EXPECT_EQ(stage, 1);
    clock.advance(1);
    EXPECT_EQ(stage, 2);
    // The .then continuation is checked only after the event loop has had a turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(answer, 42);
}

TEST(Detach, AnUncaughtFailureReachesTheHandler) {
    QString seen;
    kit::detach([]() -> QCoro::Task<> {
        throw kit::ErrorException({QStringLiteral("x"), QStringLiteral("boom")});
        // co_return makes the lambda a coroutine, so the throw takes place inside the task.
        co_return;
    }(), [&](const kit::Error& e) { seen = e.text(); });
    EXPECT_EQ(seen, QStringLiteral("boom"));
}
