// A value prepared on a pool thread: made once, by the pool or by the caller, whichever begins first.
#include "kit/async/prepared.h"
#include "tests/support/held_pool.h"

#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Each maker below counts its runs in makes and records the thread it ran on, so the tests can
// tell who made the value and how many times.
struct Made {
    int value;
    QThread* on;
};

TEST(Prepared, ThePoolMakesItAndTheCallerTakesIt) {
    QThreadPool pool;
    std::atomic<int> makes = 0;
    kit::Prepared<Made> prepared([&] { return Made{++makes, QThread::currentThread()}; }, &pool);
    // waitForDone() lets the pool task finish first, so get() only hands back the value already
    // stored by a pool thread.
    pool.waitForDone();
    EXPECT_TRUE(prepared.isReady());
    EXPECT_EQ(prepared.get().value, 1);
    EXPECT_NE(prepared.get().on, QThread::currentThread());
    EXPECT_EQ(makes, 1);
}

TEST(Prepared, TheCallerMakesItWhenThePoolHasNotBegun) {
    // The held pool does not start the queued make until letGo(), so the value is still unready
    // when get() is called.
    HeldPool held;
    std::atomic<int> makes = 0;
    kit::Prepared<Made> prepared([&] { return Made{++makes, QThread::currentThread()}; }, &held.pool);
    EXPECT_FALSE(prepared.isReady());
    EXPECT_EQ(prepared.get().on, QThread::currentThread()) << "a busy pool does not hold the caller up";
    // Once let go, the queued pool task still runs and must find the value already made.
    held.letGo();
    held.pool.waitForDone();
    EXPECT_EQ(makes, 1) << "the pool thread, begun late, does not make it again";
    EXPECT_EQ(prepared.get().value, 1);
}

TEST(Prepared, TheCallerWaitsForThePoolThreadThatIsMakingIt) {
    QThreadPool pool;
    // begun tells the test that the pool thread is inside the maker; finish keeps it there, so
    // get() is reached while the make is under way and has to wait for it.
    QSemaphore begun, finish;
    std::atomic<int> makes = 0;
    kit::Prepared<Made> prepared(
        [&] {
            begun.release();
            finish.acquire();
            return Made{++makes, QThread::currentThread()};
        },
        &pool);
    begun.acquire();
    std::thread finisher([&] { finish.release(); });  // before or while get() waits: either way one make
    const Made& made = prepared.get();
    finisher.join();
    EXPECT_NE(made.on, QThread::currentThread());
    EXPECT_EQ(makes, 1);
}

TEST(Prepared, NothingIsMadeForAnOwnerGoneBeforeThePoolBegan) {
    HeldPool held;
    std::atomic<int> makes = 0;
    {
        // Destroyed at the end of this scope, while the held pool has not yet begun its task.
        kit::Prepared<Made> prepared([&] { return Made{++makes, QThread::currentThread()}; }, &held.pool);
    }
    held.letGo();
    held.pool.waitForDone();
    EXPECT_EQ(makes, 0);
}

}  // namespace
