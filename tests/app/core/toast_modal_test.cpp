#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "app_test_support.h"
#include "kit/overlay/modal_route.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::RootView;

namespace {
constexpr int kFrame = kit::Animation::kFrameMs;
}

class ToastTest : public ::testing::Test {
protected:
    kit::ScopedManualClock clock;
    RootView root;
    QWidget* page = new QWidget(&root);
    void SetUp() override {
        page->resize(root.size());
        root.show();
    }
    void TearDown() override {
        // The toast state is process-wide: leave nothing behind for the next case.
        if (QWidget* t = ToastService::currentToast()) delete t;
    }
    static QString shownText() {
        QWidget* t = ToastService::currentToast();
        return t ? t->accessibleName() : QString();
    }
    void tapCurrent() {
        QWidget* t = ToastService::currentToast();
        ASSERT_NE(t, nullptr);
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
    }
};

TEST_F(ToastTest, ANewToastReplacesTheOldOneAtOnceAndRunsItsOwnThreeSeconds) {
    ToastService::show(page, "first");
    QPointer<QWidget> first = ToastService::currentToast();
    clock.advance(800);
    ToastService::show(page, "second", std::nullopt, ToastType::error);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(shownText(), "second");
    clock.advance(2999);
    EXPECT_EQ(shownText(), "second");  // the first toast's timer must not take it down early
    clock.advance(1);
    EXPECT_EQ(ToastService::currentToast(), nullptr);
}

TEST_F(ToastTest, ATapPlaysTheExitThenRemovesItAndTheTimerNoLongerFires) {
    ToastService::show(page, "saved");
    clock.advance(1000);
    tapCurrent();
    ASSERT_NE(ToastService::currentToast(), nullptr);  // still animating out
    clock.advance(ToastService::kEntryMs + kFrame);
    EXPECT_EQ(ToastService::currentToast(), nullptr);
    // A later toast is untouched by the old timer's due time (3 s after the first).
    ToastService::show(page, "later");
    clock.advance(2000);
    EXPECT_EQ(shownText(), "later");
}

TEST_F(ToastTest, AToastTappedDuringItsExitNeverRemovesTheToastThatReplacedIt) {
    ToastService::show(page, "old");
    clock.advance(500);
    tapCurrent();
    clock.advance(100);  // the old toast is half-way out
    ToastService::show(page, "new", std::nullopt, ToastType::info);
    clock.advance(ToastService::kEntryMs + kFrame);
    EXPECT_EQ(shownText(), "new");
    clock.advance(ToastService::kDurationMs - ToastService::kEntryMs - kFrame - 1);
    EXPECT_EQ(shownText(), "new");
    clock.advance(1);
    EXPECT_EQ(ToastService::currentToast(), nullptr);
}

TEST_F(ToastTest, TheToastSitsAtTheBottomCentreAboveEveryDialog) {
    ModalService::show(page, [](QWidget*) { return new QLabel("dialog"); }, 440);
    ToastService::show(page, "on top");
    QWidget* toast = ToastService::currentToast();
    ASSERT_NE(toast, nullptr);
    clock.advance(ToastService::kEntryMs + kFrame);
    EXPECT_NEAR(toast->geometry().center().x(), root.width() / 2, 1);
    EXPECT_GT(toast->geometry().top(), root.height() / 2);
    // The last child is drawn on top.
    EXPECT_EQ(root.children().last(), toast);
}

TEST(ToastWithoutWindow, NothingIsShownWhenThereIsNoOverlay) {
    kit::Overlay::setRoot(nullptr);
    QWidget loose;
    ToastService::show(&loose, "lost");
    EXPECT_EQ(ToastService::currentToast(), nullptr);
}

TEST_F(ToastTest, ASnackBarReplacesTheLastOneAndCallsItsAction) {
    int actions = 0;
    ToastService::showWithAction(page, "Deleted", "Undo", [&] { ++actions; });
    QPointer<QWidget> first = ToastService::currentSnackBar(page);
    ASSERT_FALSE(first.isNull());
    ToastService::showWithAction(page, "Deleted again", "Undo", [&] { ++actions; });
    EXPECT_TRUE(first.isNull());
    QWidget* bar = ToastService::currentSnackBar(page);
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 20, bar->height() / 2));
    EXPECT_EQ(actions, 1);
    clock.advance(300);
    EXPECT_EQ(ToastService::currentSnackBar(page), nullptr);
}

struct ModalCase {
    int windowWidth;
    int maxWidth;
    kit::ModalOptions::Kind kind;
    int panelWidth;
};
class ModalPresentation : public ::testing::TestWithParam<ModalCase> {};

TEST_P(ModalPresentation, DialogOnWideWindowsSheetOnNarrowOnes) {
    kit::ScopedManualClock clock;
    const ModalCase c = GetParam();
    RootView root(QSize(c.windowWidth, 800));
    root.show();
    QVariant result = QString("unset");
    auto task = ModalService::show(&root, [](QWidget*) {
        auto* l = new QLabel("content");
        l->setMinimumHeight(200);
        return l;
    }, c.maxWidth).then([&](QVariant v) { result = v; });
    clock.advance(400);
    auto routes = root.findChildren<kit::ModalRoute*>();
    ASSERT_EQ(routes.size(), 1);
    kit::ModalRoute* route = routes.first();
    EXPECT_EQ(route->options().kind, c.kind);
    const QRect panel = route->panel()->geometry();
    EXPECT_EQ(panel.width(), c.panelWidth);
    if (c.kind == kit::ModalOptions::Kind::Dialog) {
        EXPECT_NEAR(panel.center().x(), c.windowWidth / 2, 1);
        EXPECT_NEAR(panel.center().y(), 400, 1);
    } else {
        EXPECT_EQ(panel.bottom(), 799);
        EXPECT_EQ(panel.left(), 0);
    }
    ModalService::close(route->content(), 7);
    clock.advance(400);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(result, QVariant(7));
    EXPECT_TRUE(root.findChildren<kit::ModalRoute*>().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Widths, ModalPresentation,
                         ::testing::Values(ModalCase{1200, 440, kit::ModalOptions::Kind::Dialog, 440},
                                           ModalCase{840, 440, kit::ModalOptions::Kind::Dialog, 440},
                                           ModalCase{839, 440, kit::ModalOptions::Kind::BottomSheet, 839},
                                           ModalCase{800, 440, kit::ModalOptions::Kind::BottomSheet, 800},
                                           ModalCase{860, 1000, kit::ModalOptions::Kind::Dialog, 860 - 48}));

TEST(Modal, TallContentIsBoundedTo85PercentOfTheWindowAndABarrierTapDismisses) {
    kit::ScopedManualClock clock;
    RootView root(QSize(1200, 800));
    root.show();
    QVariant result = QString("unset");
    bool done = false;
    auto task = ModalService::show(&root, [](QWidget*) {
        auto* l = new QLabel("tall");
        l->setMinimumHeight(2000);
        return l;
    }, 440).then([&](QVariant v) {
        result = v;
        done = true;
    });
    clock.advance(400);
    auto* route = root.findChild<kit::ModalRoute*>();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->panel()->height(), 680);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    clock.advance(400);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_FALSE(result.isValid());
}
