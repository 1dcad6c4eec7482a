/*
 * Tests the form controls and the responsive breakpoint inside a RootView, with a manual clock so
 * delays and debounces move only when a test advances them. ButtonTest checks that an asynchronous
 * action keeps the button busy and blocks repeat presses. It also checks that the busy state ends
 * on completion or on an exception, and covers the disabled, outlined and height cases. InputTest
 * builds each CustomInput from a config and covers validation, the check mark, debounced change
 * callbacks, controller lifetime and the eye button. The breakpoint cases sit on either side of
 * 840 pixels.
 */
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "app/theme/responsive.h"
#include "app_test_support.h"
#include "kit/async/completer.h"
#include "kit/async/task.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::RootView;

class ButtonTest : public ::testing::Test {
protected:
    // Declared before root and button, so the manual clock is in place before any widget is made
    // and outlives them, because members are destroyed in reverse order.
    kit::ScopedManualClock clock;
    RootView root;
    // The Qt parent root owns the button, so it is deleted with the fixture without an explicit
    // delete.
    CustomButton* button = new CustomButton(QStringLiteral("Continue"), &root);
    void SetUp() override {
        button->setGeometry(20, 20, 300, 55);
        root.show();
    }
    void press() { QTest::mouseClick(button, Qt::LeftButton); }
};

TEST_F(ButtonTest, IgnoresPressesWhileItsActionRuns) {
    int runs = 0;
    // The action stays suspended at its co_await on this completer until the test completes it,
    // which keeps the button busy in the meantime.
    kit::Completer<int> gate;
    button->setAction([&]() -> QCoro::Task<> {
        ++runs;
        co_await gate.future();
    });
    press();
    EXPECT_TRUE(button->isBusy());
    press();  // a second press while the first submit is running
    press();
    EXPECT_EQ(runs, 1);

    gate.complete(1);
    // Events are processed before the check, so the end of the action may arrive through the event
    // loop rather than inside complete().
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isBusy());
    press();
    EXPECT_EQ(runs, 2);
}

TEST_F(ButtonTest, AFailingActionEndsTheBusyState) {
    button->setAction([]() -> QCoro::Task<> {
        co_await kit::delay(10);
        throw std::runtime_error("offline");
    });
    press();
    EXPECT_TRUE(button->isBusy());
    // kit::delay(10) finishes only when the manual clock reaches 10 ms, so the exception is thrown
    // here, after the busy state was already seen.
    clock.advance(10);
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isBusy());
}

TEST_F(ButtonTest, DisabledShowsItsBackgroundAt60PercentAndIgnoresPresses) {
    int runs = 0;
    button->setAction([&]() -> QCoro::Task<> {
        ++runs;
        co_return;
    });
    button->setBackgroundColor(QColor(0x327EFA));
    EXPECT_DOUBLE_EQ(button->effectiveBackground().alphaF(), 1.0);
    button->setDisabled(true);
    // An alpha of 0.6 is 153 of 255. The 0.004 tolerance covers rounding to one 8-bit step, since
    // 1/255 is about 0.0039.
    EXPECT_NEAR(button->effectiveBackground().alphaF(), 0.6, 0.004);
    press();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(button->isBusy());
}

// An outlined button (no fill) is its outline and label only: its shadows would blur the outline into
// a thick ring around it, on the dark look most of all.
TEST_F(ButtonTest, AnOutlinedButtonHasNoShadowRing) {
    // The theme applies to the whole program; the RootView destructor restores light for the next
    // test.
    root.setDark(true);
    button->setBackgroundColor(Qt::transparent);
    button->setBorderColor(QColor(0x327EFA));
    button->setBorderWidth(1);
    QCoreApplication::processEvents();
    const QImage shot = root.grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // The ground is sampled at (5,5), outside the button that starts at (20,20). Each point is
    // scaled by the device pixel ratio because the grabbed image is in device pixels.
    const QColor ground = shot.pixel(QPoint(5, 5) * dpr);
    const auto at = [&](int x, int y) { return QColor(shot.pixel((QPointF(button->mapTo(&root, QPoint(x, y))) * dpr).toPoint())); };
    // Three pixels below the bottom edge is where a drop shadow would darken the ground. Six
    // pixels in from the left edge is inside the 1-pixel outline, where a ring would show.
    EXPECT_EQ(at(button->width() / 2, button->height() + 3), ground) << "a shadow below the button";
    EXPECT_EQ(at(6, button->height() / 2), ground) << "a ring inside the outline";
}

TEST_F(ButtonTest, HeightIs6Point1PercentOfTheWindowHeight) {
    // RootView defaults to a height of 900, so the expected height is qRound(54.9) = 55, the same
    // as the height given in SetUp.
    EXPECT_EQ(button->sizeHint().height(), qRound(900 * 0.061));
}

namespace {
// Accepts text of at least n characters; for example, with n = 8, "abcdefg" fails and "abcdefgh"
// passes.
CustomInput::Validator minLength(int n) {
    return [n](const QString& t) { return t.size() >= n; };
}
// Fills a Config positionally so each test names only what it needs. The defaults give no
// validators, no callback, plain text and no external controller.
CustomInput::Config config(QString label, QString initial = {}, QList<CustomInput::Validator> validators = {},
                           std::function<void(const QString&)> onChanged = {}, bool obscure = false,
                           kit::TextController* controller = nullptr) {
    CustomInput::Config c;
    c.label = std::move(label);
    c.initialText = std::move(initial);
    c.validators = std::move(validators);
    c.onChanged = std::move(onChanged);
    c.obscure = obscure;
    c.controller = controller;
    return c;
}
}  // namespace

class InputTest : public ::testing::Test {
protected:
    kit::ScopedManualClock clock;
    RootView root;
    void SetUp() override { root.show(); }
    CustomInput* make(CustomInput::Config config) {
        auto* input = new CustomInput(std::move(config), &root);
        input->setGeometry(20, 20, 360, 90);
        input->show();
        return input;
    }
};

TEST_F(InputTest, CheckShowsOnlyFromTheEighthCharacterAndGoesWhenEmptied) {
    auto* input = make(config("Password", {}, {minLength(8)}));
    EXPECT_FALSE(input->checkShown());
    QTest::keyClicks(input->lineEdit(), "abcdefg");
    EXPECT_FALSE(input->isValid());
    EXPECT_FALSE(input->checkShown());
    QTest::keyClicks(input->lineEdit(), "h");
    EXPECT_TRUE(input->isValid());
    EXPECT_TRUE(input->checkShown());
    // Clearing the line edit directly, not by key presses, must still reset validity, the text
    // state and the check mark.
    input->lineEdit()->clear();
    EXPECT_FALSE(input->isValid());
    EXPECT_FALSE(input->hasText());
    EXPECT_FALSE(input->checkShown());
}

struct InitialCase {
    QString initial;
    QList<CustomInput::Validator> validators;
    bool valid;
    // Gives gtest a readable description of each case for failure messages, instead of raw bytes.
    friend void PrintTo(const InitialCase& c, std::ostream* os) {
        *os << '"' << c.initial.toStdString() << "\" with " << c.validators.size() << " validators";
    }
};
class InputInitialText : public InputTest, public ::testing::WithParamInterface<InitialCase> {};

TEST_P(InputInitialText, ValidityIsComputedForTheStartingTextToo) {
    auto* input = make(config("Name", GetParam().initial, GetParam().validators));
    EXPECT_EQ(input->isValid(), GetParam().valid);
    EXPECT_EQ(input->checkShown(), GetParam().valid);
    EXPECT_EQ(input->hasText(), !GetParam().initial.isEmpty());
}

// An empty text with no validators is invalid and "Ada" with none is valid, so with no validators
// validity follows whether any text is present. "short" (5 characters) and "long enough" (11) fall
// on either side of minLength(8).
INSTANTIATE_TEST_SUITE_P(Cases, InputInitialText,
                         ::testing::Values(InitialCase{"", {}, false}, InitialCase{"Ada", {}, true},
                                           InitialCase{"short", {minLength(8)}, false},
                                           InitialCase{"long enough", {minLength(8)}, true}));

TEST_F(InputTest, ABurstOfTypingCallsBackOnceWithTheWholeText) {
    QStringList calls;
    auto* input = make(config("Name", {}, {}, [&](const QString& t) { calls << t; }));
    for (QChar c : QStringLiteral("hello")) {
        QTest::keyClick(input->lineEdit(), c.toLatin1());
        clock.advance(50);
    }
    EXPECT_TRUE(calls.isEmpty());
    // The keys land at 0, 50, 100, 150 and 200 ms, and the loop ends at 250. This step brings the
    // clock to 499, which is 299 ms after the last key, with still no call. The next millisecond,
    // at 300 ms after the last key, delivers exactly one call with the whole text.
    clock.advance(299 - 50);
    EXPECT_TRUE(calls.isEmpty());
    clock.advance(1);
    EXPECT_EQ(calls, QStringList{"hello"});
}

TEST_F(InputTest, ARemovedFieldNeverCallsBack) {
    QStringList calls;
    auto* input = make(config("Name", {}, {}, [&](const QString& t) { calls << t; }));
    QTest::keyClicks(input->lineEdit(), "abc");
    // The field is deleted while its debounce is pending; advancing well past the delay checks
    // that the pending callback went with it.
    delete input;
    clock.advance(1000);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(InputTest, AnExternalControllerDrivesTheFieldAndOutlivesIt) {
    kit::TextController controller(QStringLiteral("start"));
    {
        auto* input = make(config("Name", {}, {minLength(6)}, {}, false, &controller));
        EXPECT_EQ(input->lineEdit()->text(), "start");
        EXPECT_FALSE(input->isValid());
        // Text set on the controller reaches the line edit and runs validation again: "started"
        // has 7 characters, enough for minLength(6), while "start" had 5.
        controller.setText(QStringLiteral("started"));
        EXPECT_EQ(input->lineEdit()->text(), "started");
        EXPECT_TRUE(input->isValid());
        delete input;
    }
    // The controller is still used after the field is gone, so the field must have let go of it
    // without deleting it.
    controller.setText(QStringLiteral("after"));  // the input let go of it cleanly
    EXPECT_EQ(controller.text(), "after");
}

// A page often owns the controller as a plain member, so the controller is gone before the page's child widgets
// are torn down. The field must not touch it then (the sanitizer build reports the use after free).
TEST_F(InputTest, AControllerDeletedFirstIsNotTouchedWhenTheFieldGoes) {
    auto* controller = new kit::TextController(QStringLiteral("start"));
    auto* input = make(config("Name", {}, {minLength(6)}, {}, false, controller));
    // Deleting the controller first must clear the field's pointer to it, which the null check
    // confirms before the field's own teardown runs.
    delete controller;
    EXPECT_EQ(input->controller(), nullptr);
    delete input;
}

TEST_F(InputTest, TheEyeButtonTogglesObscuredText) {
    auto* input = make(config("Password", {}, {}, {}, true));
    ASSERT_NE(input->eyeButton(), nullptr);
    EXPECT_EQ(input->lineEdit()->echoMode(), QLineEdit::Password);
    input->eyeButton()->click();
    EXPECT_FALSE(input->isObscured());
    EXPECT_EQ(input->lineEdit()->echoMode(), QLineEdit::Normal);
}

struct WidthCase {
    int width;
    bool wide;
};
class Breakpoint : public ::testing::TestWithParam<WidthCase> {};
// Each case makes its own RootView at the given width, and Responsive is asked through a child.
// Wide and mobile must always be opposites.
TEST_P(Breakpoint, WideFrom840) {
    RootView root(QSize(GetParam().width, 700));
    QWidget child(&root);
    EXPECT_EQ(Responsive::isWide(&child), GetParam().wide);
    EXPECT_NE(Responsive::isWide(&child), Responsive::isMobile(&child));
}
// 839 and 840 pin the threshold exactly, and 400 and 1200 lie well below and above it.
INSTANTIATE_TEST_SUITE_P(Widths, Breakpoint,
                         ::testing::Values(WidthCase{839, false}, WidthCase{840, true}, WidthCase{841, true},
                                           WidthCase{400, false}, WidthCase{1200, true}));
