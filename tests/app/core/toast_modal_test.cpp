/*
 * Checks the toast and modal services against a manual clock. ToastService keeps one process-wide
 * current toast: each show replaces it at once, its own timer removes it kDurationMs later, a tap
 * plays an exit lasting kEntryMs, and snack bars with an action are tracked per page. ModalService
 * shows content as a centred dialog or, on narrow windows, as a full-width bottom sheet, and
 * completes with the value passed to close, or an invalid QVariant after a barrier tap. A
 * parameterised set of real dialogs checks that focus stays trapped inside and is restored on
 * close.
 */
#include "app/components/dashboard/rename_chat_modal.h"
#include "app/components/projects/delete_project_modal.h"
#include "app/components/projects/new_project_modal.h"
#include "app/pages/chat/consent_dialog.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "app_test_support.h"
#include "kit/async/task.h"
#include "kit/overlay/modal_route.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::RootView;

namespace {
// One animation frame; tests add it after kEntryMs so the last exit frame has run before they
// look.
constexpr int kFrame = kit::Animation::kFrameMs;
}

class ToastTest : public ::testing::Test {
protected:
    kit::ScopedManualClock clock;
    RootView root;
    // A child of root sized to it, used as the context toasts and dialogs are opened from.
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
        // The toast carries its text as its accessible name; an empty string means no toast is up.
        return t ? t->accessibleName() : QString();
    }
    void tapCurrent() {
        QWidget* t = ToastService::currentToast();
        // An ASSERT in a helper returns only from the helper, so a missing toast is reported while
        // the calling test goes on.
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
    // First toast shown at 0, second at 800. The first toast's timer would fall due at 3000, only
    // 2200 ms into the second; the second must last until 800 + 3000, so it is still up after 2999
    // more ms and gone after one more.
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
    // kEntryMs plus one frame lets the exit animation end and the toast be removed.
    clock.advance(ToastService::kEntryMs + kFrame);
    EXPECT_EQ(ToastService::currentToast(), nullptr);
    // A later toast is untouched by the old timer's due time (3 s after the first).
    ToastService::show(page, "later");
    // The first toast's 3 s due time falls inside these 2000 ms, and the later toast must survive
    // it.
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
    // With the previous advance this brings the new toast to kDurationMs - 1 ms since it was
    // shown, so it is still up, and the next millisecond removes it; the old toast's finished exit
    // did not take it down.
    clock.advance(ToastService::kDurationMs - ToastService::kEntryMs - kFrame - 1);
    EXPECT_EQ(shownText(), "new");
    clock.advance(1);
    EXPECT_EQ(ToastService::currentToast(), nullptr);
}

TEST_F(ToastTest, TheToastSitsAtTheBottomCentreAboveEveryDialog) {
    // The dialog is opened first, so the toast shown after it must still end up above it.
    ModalService::show(page, [](QWidget*) { return new QLabel("dialog"); }, 440);
    ToastService::show(page, "on top");
    QWidget* toast = ToastService::currentToast();
    ASSERT_NE(toast, nullptr);
    clock.advance(ToastService::kEntryMs + kFrame);
    // Centre within one pixel of the root's middle, and top in the lower half of the window.
    EXPECT_NEAR(toast->geometry().center().x(), root.width() / 2, 1);
    EXPECT_GT(toast->geometry().top(), root.height() / 2);
    // The last child is drawn on top.
    EXPECT_EQ(root.children().last(), toast);
}

TEST(ToastWithoutWindow, NothingIsShownWhenThereIsNoOverlay) {
    // With no overlay root, a widget outside any window has nowhere to host a toast.
    kit::Overlay::setRoot(nullptr);
    QWidget loose;
    ToastService::show(&loose, "lost");
    EXPECT_EQ(ToastService::currentToast(), nullptr);
}

TEST_F(ToastTest, ASnackBarReplacesTheLastOneAndCallsItsAction) {
    int actions = 0;
    ToastService::showWithAction(page, "Deleted", "Undo", [&] { ++actions; });
    // Snack bars are looked up per page through currentSnackBar.
    QPointer<QWidget> first = ToastService::currentSnackBar(page);
    ASSERT_FALSE(first.isNull());
    ToastService::showWithAction(page, "Deleted again", "Undo", [&] { ++actions; });
    EXPECT_TRUE(first.isNull());
    QWidget* bar = ToastService::currentSnackBar(page);
    ASSERT_NE(bar, nullptr);
    // The click lands 20 px in from the right edge, and the action must run exactly once; 300 ms
    // later the bar must be gone.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 20, bar->height() / 2));
    EXPECT_EQ(actions, 1);
    clock.advance(300);
    EXPECT_EQ(ToastService::currentSnackBar(page), nullptr);
}

// A window width and maximum panel width, with the presentation and panel width they must produce.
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
    // Preset to a string so a missing completion is told apart both from the value 7 and from an
    // invalid QVariant.
    QVariant result = QString("unset");
    auto task = ModalService::show(&root, [](QWidget*) {
        auto* l = new QLabel("content");
        l->setMinimumHeight(200);
        return l;
    }, c.maxWidth).then([&](QVariant v) { result = v; });
    clock.advance(400);
    // Exactly one ModalRoute must exist under the root; its options tell which presentation was
    // chosen.
    auto routes = root.findChildren<kit::ModalRoute*>();
    ASSERT_EQ(routes.size(), 1);
    kit::ModalRoute* route = routes.first();
    EXPECT_EQ(route->options().kind, c.kind);
    const QRect panel = route->panel()->geometry();
    EXPECT_EQ(panel.width(), c.panelWidth);
    if (c.kind == kit::ModalOptions::Kind::Dialog) {
        EXPECT_NEAR(panel.center().x(), c.windowWidth / 2, 1);
        // Centred in both axes: y 400 is the middle of the 800-high window.
        EXPECT_NEAR(panel.center().y(), 400, 1);
    } else {
        // A sheet sits flush with the bottom-left corner; bottom() is 799 because a QRect's bottom
        // is top + height - 1.
        EXPECT_EQ(panel.bottom(), 799);
        EXPECT_EQ(panel.left(), 0);
    }
    // Closing with 7 completes the show task with that value; events are processed twice so work
    // queued by the close has run before the checks.
    ModalService::close(route->content(), 7);
    clock.advance(400);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(result, QVariant(7));
    EXPECT_TRUE(root.findChildren<kit::ModalRoute*>().isEmpty());
}

// 840 is the narrowest width still given a dialog, and 839 already gets a full-width sheet. With
// maxWidth 1000 on an 860 window the dialog is limited to 812, which with the centring check
// leaves 24 px on each side.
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
    // 85% of the 800-high window is 680, so the 2000-px content is held to that height.
    EXPECT_EQ(route->panel()->height(), 680);
    // (5, 5) lies outside the 440-wide centred panel, on the barrier, so the modal is dismissed
    // without a value and the result becomes an invalid QVariant.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    clock.advance(400);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_FALSE(result.isValid());
}

// While a dialog or sheet is open the page behind it is inert: Tab and Shift+Tab go round the
// dialog's own controls, focus taken by something behind is handed back, a shortcut of the page does
// not fire, and closing the dialog gives the focus back to where it was.
struct FocusTrapCase {
    const char* name;
    int windowWidth;
    // Receives the page as context and must leave exactly one modal route under the root.
    std::function<void(QWidget* context)> open;
    friend void PrintTo(const FocusTrapCase& c, std::ostream* os) { *os << c.name; }
};
class DialogFocus : public ::testing::TestWithParam<FocusTrapCase> {};

// Two text fields and two buttons; tabChangesFocus makes Tab leave the plain text edit instead of
// inserting a tab character.
QWidget* formContent(QWidget*) {
    auto* form = new QWidget;
    auto* l = new QVBoxLayout(form);
    l->addWidget(new QLineEdit(form));
    auto* notes = new QPlainTextEdit(form);
    notes->setTabChangesFocus(true);
    l->addWidget(notes);
    l->addWidget(new QPushButton("Cancel", form));
    l->addWidget(new QPushButton("Save", form));
    return form;
}

TEST_P(DialogFocus, TabCyclesInsideAndThePageBehindIsInert) {
    kit::ScopedManualClock clock;
    RootView root(QSize(GetParam().windowWidth, 800));
    auto* page = new QWidget(&root);
    page->setGeometry(root.rect());
    auto* newProject = new QPushButton("+ New Project", page);
    auto* search = new QLineEdit(page);
    search->move(0, 60);
    int presses = 0;
    QObject::connect(newProject, &QPushButton::clicked, [&] { ++presses; });
    int shortcuts = 0;
    // A page shortcut and a page button count their activations; both must stay at zero while the
    // dialog is open.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), page);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    root.show();
    // Makes root the active window so setFocus takes effect offscreen.
    QApplication::setActiveWindow(&root);
    newProject->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), newProject);

    GetParam().open(page);
    clock.advance(400);
    QCoreApplication::processEvents();
    const auto routes = root.findChildren<kit::ModalRoute*>();
    ASSERT_EQ(routes.size(), 1);
    kit::ModalRoute* route = routes.first();
    auto inside = [route] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == route || route->isAncestorOf(f));
    };
    EXPECT_TRUE(inside());
    // The route's own tab chain defines the set of controls Tab may reach.
    const QList<QWidget*> chain = route->tabChain();
    ASSERT_GE(chain.size(), 1);

    for (const bool forward : {true, false}) {
        QSet<QWidget*> visited;
        // 2 × chain + 2 presses wrap round the chain at least twice, so leaving at either end is
        // caught, and the visited set must equal the chain exactly.
        for (qsizetype i = 0; i < 2 * chain.size() + 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            ASSERT_TRUE(inside()) << (forward ? "Tab" : "Shift+Tab") << " left the dialog after " << i + 1 << " presses";
            visited.insert(QApplication::focusWidget());
        }
        EXPECT_EQ(visited, QSet<QWidget*>(chain.begin(), chain.end()));
    }

    // Something behind asks for the focus (a page that focuses its field once loaded): handed back.
    search->setFocus();
    EXPECT_TRUE(inside());
    // Ctrl+K goes to whatever holds the focus inside the dialog; neither the shortcut nor the
    // button behind may react, and the dialog stays open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(root.findChildren<kit::ModalRoute*>().size(), 1);

    route->close();
    clock.advance(400);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(root.findChildren<kit::ModalRoute*>().isEmpty());
    // Closing returns focus to the button that held it before the dialog opened.
    EXPECT_EQ(QApplication::focusWidget(), newProject);
    QTest::keyClick(newProject, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1);  // the page is live again
}

// Widths 1200 and 600 fall either side of the 840 breakpoint, so the generic form and the
// new-project modal are tried both as dialog and as sheet; kit::detach runs each show without
// awaiting it.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogFocus,
    ::testing::Values(
        FocusTrapCase{"formDialog", 1200, [](QWidget* c) { kit::detach(ModalService::show(c, formContent, 440).then([](QVariant) {})); }},
        FocusTrapCase{"formSheet", 600, [](QWidget* c) { kit::detach(ModalService::show(c, formContent, 440).then([](QVariant) {})); }},
        FocusTrapCase{"newProjectDialog", 1200, [](QWidget* c) { kit::detach(NewProjectModal::show(c)); }},
        FocusTrapCase{"newProjectSheet", 600, [](QWidget* c) { kit::detach(NewProjectModal::show(c)); }},
        FocusTrapCase{"consent", 1200, [](QWidget* c) { kit::detach(showConsentDialog(c, false).then([](bool) {})); }},
        FocusTrapCase{"renameChat", 1200,
                      [](QWidget* c) { kit::detach(RenameChatModal::show(c, "t1", "u1", "Old title", false, true)); }},
        FocusTrapCase{"deleteProject", 1200, [](QWidget* c) {
                          Project p;
                          p.id = "p1";
                          p.title = "Thesis";
                          kit::detach(DeleteProjectModal::show(c, p).then([](bool) {}));
                      }}),
    [](const auto& info) { return std::string(info.param.name); });
