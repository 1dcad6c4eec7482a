#include "kit/async/after_first_paint.h"

#include "kit/async/clock.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Notes which paints came before the work ran.
class Page : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;
    int paintsWhenWorkRan = -1;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

using test_support::spinUntil;

class AfterFirstPaint : public ::testing::Test {
protected:
    kit::ScopedManualClock clock;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Page* page = new Page(window.get());
    int runs = 0;

    void watch(QWidget* widget) {
        kit::afterFirstPaint(widget, 500, [this] {
            ++runs;
            page->paintsWhenWorkRan = page->paints;
        });
    }
    void settle() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
};

// A shown window: the work runs once, after a paint of the watched widget or of one inside it,
// without any time passing; later paints and the fallback time do not run it again.
class AfterFirstPaintShown : public AfterFirstPaint, public ::testing::WithParamInterface<bool> {};

TEST_P(AfterFirstPaintShown, RunsOnceOnTheTurnAfterThePaint) {
    const bool watchTheWindow = GetParam();
    window->resize(200, 100);
    page->resize(200, 100);
    watch(watchTheWindow ? window.get() : page);
    EXPECT_EQ(runs, 0);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return runs > 0; }));
    EXPECT_GE(page->paintsWhenWorkRan, 1);
    page->update();
    settle();
    clock.advance(1000);
    settle();
    EXPECT_EQ(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(Watched, AfterFirstPaintShown, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "aWidgetAroundThePaintedOne" : "thePaintedWidget"; });

// Never painted (a window that starts hidden): the work still runs, when the fallback time is up.
TEST_F(AfterFirstPaint, RunsAtTheLatestTimeWhenNothingIsPainted) {
    watch(page);
    settle();
    clock.advance(499);
    settle();
    EXPECT_EQ(runs, 0);
    clock.advance(1);
    settle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(page->paintsWhenWorkRan, 0);
    window->show();
    settle();
    EXPECT_EQ(runs, 1);
}

// The widget goes before its first paint: nothing runs, and its fallback timer is stopped.
TEST_F(AfterFirstPaint, NothingRunsForAWidgetThatIsGone) {
    watch(page);
    window.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(1000);
    settle();
    EXPECT_EQ(runs, 0);
}

}  // namespace
