/*
 * Checks kit::Animation against a manual clock: forward and reverse each take their own duration
 * and report which direction finished, reversing from a middle value takes only that share of the
 * time, and the ease-out cubic curve is front-loaded.
 */
#include "kit/async/animation.h"

#include <gtest/gtest.h>

using kit::Animation;

TEST(Animation, RunsForwardAndReverseOverTheirOwnDurations) {
    kit::ScopedManualClock clock;
    Animation a;
    a.setDuration(200, 150);
    int finishedForward = 0, finishedReverse = 0;
    QObject::connect(&a, &Animation::finished, [&](Animation::Direction d) {
        (d == Animation::Direction::Forward ? finishedForward : finishedReverse)++;
    });
    a.forward();
    clock.advance(100);
    EXPECT_NEAR(a.value(), 0.5, 0.09);
    EXPECT_EQ(finishedForward, 0);
    // By 200 + kFrameMs the 200 ms forward run has ended, so the value is exactly 1.0 and finished
    // has fired once.
    clock.advance(100 + Animation::kFrameMs);
    EXPECT_DOUBLE_EQ(a.value(), 1.0);
    EXPECT_EQ(finishedForward, 1);

    a.reverse();
    clock.advance(150 + Animation::kFrameMs);
    EXPECT_DOUBLE_EQ(a.value(), 0.0);
    EXPECT_EQ(finishedReverse, 1);
}

TEST(Animation, ReversingFromTheMiddleTakesTheMatchingShareOfTheTime) {
    kit::ScopedManualClock clock;
    Animation a;
    a.setDuration(240);
    // Starting at 0.5, reversing covers half the range: half of 240 is 120 ms, so done is still
    // false at 100 ms and true once 120 ms and a frame have passed.
    a.setValue(0.5);
    bool done = false;
    QObject::connect(&a, &Animation::finished, [&] { done = true; });
    a.reverse();
    clock.advance(100);
    EXPECT_FALSE(done);
    clock.advance(20 + Animation::kFrameMs);
    EXPECT_TRUE(done);
}

TEST(Animation, EaseOutCubicMatchesItsControlPoints) {
    const QEasingCurve c = Animation::easeOutCubic();
    EXPECT_DOUBLE_EQ(c.valueForProgress(0.0), 0.0);
    EXPECT_NEAR(c.valueForProgress(1.0), 1.0, 1e-9);
    // The curve rises fast: half-way in time it is well past half-way in value.
    EXPECT_GT(c.valueForProgress(0.5), 0.8);
}
