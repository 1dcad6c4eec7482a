#include "kit/async/user_activity.h"
#include "application_state_notice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

using kit::UserActivity;

namespace {

// A window of the program, in front, with a text field that has the focus.
class ActivityTest : public ::testing::Test {
public:
    kit::ScopedManualClock clock;
    QWidget window;
    QPlainTextEdit* text = new QPlainTextEdit(&window);
    QLineEdit* line = new QLineEdit(&window);

    void SetUp() override {
        UserActivity::instance();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(text);
        line->setFrame(false);  // nothing drawn in it but the caret
        layout->addWidget(line);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        moveThePointer();
        ASSERT_FALSE(resting());
    }
    void TearDown() override {
        // Back in front and in use, as every test starts.
        kit_test::setApplicationState(Qt::ApplicationActive);
        moveThePointer();
    }
    static bool resting() { return UserActivity::instance().isResting(); }
    void moveThePointer() {
        static int step = 0;
        QTest::mouseMove(&window, QPoint(10 + ++step % 100, 10));
    }
    void leaveAlone(qint64 ms) {
        clock.advance(ms);
        QCoreApplication::processEvents();
    }
};

struct InputCase {
    const char* name;
    std::function<void(ActivityTest&)> give;
};

class EveryInput : public ActivityTest, public ::testing::WithParamInterface<InputCase> {};

// Each kind of input wakes a program at rest and keeps it in use for the full rest time from there.
TEST_P(EveryInput, WakesTheProgramAndKeepsItInUseForTheRestTime) {
    leaveAlone(UserActivity::kRestAfterMs - 1);
    EXPECT_FALSE(resting()) << "just before the rest time";
    leaveAlone(1);
    EXPECT_TRUE(resting());
    EXPECT_FALSE(UserActivity::instance().isWaitingToRest()) << "a program at rest wakes for nothing";

    GetParam().give(*this);
    EXPECT_FALSE(resting());
    leaveAlone(UserActivity::kRestAfterMs / 2);
    GetParam().give(*this);
    leaveAlone(UserActivity::kRestAfterMs - 1);
    EXPECT_FALSE(resting()) << "counted from the last input";
    leaveAlone(1);
    EXPECT_TRUE(resting());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EveryInput,
    ::testing::Values(InputCase{"key", [](ActivityTest& t) { QTest::keyClick(t.text, Qt::Key_A); }},
                      InputCase{"pointerMove", [](ActivityTest& t) { t.moveThePointer(); }},
                      InputCase{"click", [](ActivityTest& t) { QTest::mouseClick(t.line, Qt::LeftButton); }},
                      InputCase{"wheel",
                                [](ActivityTest& t) {
                                    QWheelEvent turn(QPointF(5, 5), t.text->mapToGlobal(QPointF(5, 5)), QPoint(),
                                                     QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                     Qt::NoScrollPhase, false);
                                    QCoreApplication::sendEvent(t.text->viewport(), &turn);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// While another program is in front this one rests at once; input that still reaches its windows (a
// pointer passing over them) does not wake it; coming back to the front does.
TEST_F(ActivityTest, RestsAtOnceWhileAnotherProgramIsInFront) {
    QList<bool> changes;
    QObject watch;
    QObject::connect(&UserActivity::instance(), &UserActivity::restingChanged, &watch,
                     [&](bool resting) { changes.append(resting); });
    kit_test::setApplicationState(Qt::ApplicationInactive);
    EXPECT_TRUE(resting());
    moveThePointer();
    EXPECT_TRUE(resting());
    leaveAlone(2 * UserActivity::kRestAfterMs);
    EXPECT_TRUE(resting());
    kit_test::setApplicationState(Qt::ApplicationActive);
    EXPECT_FALSE(resting());
    EXPECT_EQ(changes, (QList<bool>{true, false}));
}

struct FieldCase {
    const char* name;
    std::function<QWidget*(ActivityTest&)> field;
    std::function<QWidget*(ActivityTest&)> drawnIn;  // where only the caret is drawn
};

class CaretAtRest : public ActivityTest, public ::testing::WithParamInterface<FieldCase> {
protected:
    // Dark pixels in the empty field: the caret, when it is shown.
    int caretPixels() {
        QWidget* area = GetParam().drawnIn(*this);
        const QImage shown = area->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 100;
        return dark;
    }
};

// The caret blinks while the program is in use; at rest it stays shown, without a blink timer (a flash
// time of 0 has none); the next input sets it blinking at the platform's rate again.
TEST_P(CaretAtRest, ShowsSteadilyAtRestAndBlinksAgainOnInput) {
    QWidget* field = GetParam().field(*this);
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    const int flashMs = QGuiApplication::styleHints()->cursorFlashTime();
    ASSERT_GT(flashMs, 0) << "blinks while in use";

    leaveAlone(UserActivity::kRestAfterMs);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0) << "no blink at rest";
    EXPECT_GT(caretPixels(), 0) << "the caret is shown at rest";
    leaveAlone(3 * UserActivity::kRestAfterMs);
    EXPECT_GT(caretPixels(), 0) << "and stays shown";

    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flashMs) << "blinks again";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CaretAtRest,
    ::testing::Values(FieldCase{"plainText", [](ActivityTest& t) { return t.text; },
                                [](ActivityTest& t) { return t.text->viewport(); }},
                      FieldCase{"line", [](ActivityTest& t) { return t.line; }, [](ActivityTest& t) { return t.line; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
