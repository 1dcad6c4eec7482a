#include "app/components/notifications/banner_motion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct DragCase {
    const char* name;
    std::vector<double> steps;   // drag updates, in points (negative is up)
    double velocity;             // at the end, points per second
    bool dismissed;
};

class BannerDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(BannerDrag, EndDecides) {
    BannerMotion m;
    for (double s : GetParam().steps) m.dragUpdate(s);
    EXPECT_EQ(m.dragEnd(GetParam().velocity), GetParam().dismissed);
    if (!GetParam().dismissed) {
        EXPECT_EQ(m.dragOffset(), 0.0);   // sprang back
    }
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, BannerDrag,
    ::testing::Values(DragCase{"up40", {-20, -20}, 0, true}, DragCase{"up20Slow", {-10, -10}, -100, false},
                      DragCase{"up30Exactly", {-30}, 0, false}, DragCase{"up31", {-31}, 0, true},
                      DragCase{"quickFlickShort", {-5}, -301, true}, DragCase{"flickAt300", {-5}, -300, false},
                      DragCase{"downPull", {50, 50}, 0, false}, DragCase{"downFlick", {20}, 900, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BannerDrag, DownwardPullIsDampedAndClamped) {
    BannerMotion m;
    m.dragUpdate(100);
    EXPECT_DOUBLE_EQ(m.dragOffset(), 20.0);   // a fifth of the pull
    EXPECT_DOUBLE_EQ(m.shift(0.0), 20.0);
    for (int i = 0; i < 200; ++i) m.dragUpdate(100);
    EXPECT_LE(m.shift(0.0), 100.0);           // never more than 100 points down
    EXPECT_DOUBLE_EQ(m.opacity(), 1.0);
    EXPECT_FALSE(m.dragEnd(std::nullopt));
    EXPECT_DOUBLE_EQ(m.shift(0.0), 0.0);      // back in place
}

TEST(BannerDrag, UpwardPullFollowsAndFades) {
    BannerMotion m;
    m.dragUpdate(-40);
    EXPECT_DOUBLE_EQ(m.shift(0.0), -40.0);
    EXPECT_DOUBLE_EQ(m.opacity(), 0.6);
    m.dragUpdate(-60);
    EXPECT_DOUBLE_EQ(m.opacity(), 0.0);
    m.dragUpdate(std::nullopt);   // an absent step moves nothing
    EXPECT_DOUBLE_EQ(m.dragOffset(), -100.0);
}

TEST(BannerSlide, StartsClampedAboveTheWindow) {
    BannerMotion m;
    EXPECT_DOUBLE_EQ(m.shift(-1.5), -200.0);   // −225 cut at −200
    EXPECT_DOUBLE_EQ(m.shift(0.0), 0.0);
    EXPECT_DOUBLE_EQ(m.shift(0.05), 7.5);      // the overshoot of the entry curve
}

}  // namespace
