// What the program's own window adds to its pages: the root's window-wide rules meeting a page's controls.
#include "app/components/chat/chat_text_field.h"
#include "app/components/chat/custom_chat_box.h"
#include "app/components/chat/report_issue_modal.h"
#include "app/components/form/custom_button.h"
#include "app/l10n/supported_locales.h"
#include "app/models/chat.h"
#include "app/pages/chat/thread_details.h"
#include "app/pages/settings/dashboard_settings.h"
#include "backend/docstore/timestamp.h"
#include "kit/async/task.h"
#include "kit/overlay/modal_route.h"
#include "tests/app/pages/dashboard/program_window_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class ProgramWindow : public dashboard_test::ProgramWindowFixture {
protected:
    // Lets the window's animations run to their end.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            clock.advance(250);
            spin(15);
        }
    }
};

// The program's window at a width, in a look.
struct WindowCase {
    const char* name;
    QSize size;
    bool dark;
    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};
const WindowCase kWindows[] = {{"wide_light", {1024, 900}, false},
                               {"wide_dark", {1024, 900}, true},
                               {"narrow_light", {600, 900}, false},
                               {"narrow_dark", {600, 900}, true},
                               {"short_light", {1024, 560}, false}};
class ProgramWindowAt : public ProgramWindow, public ::testing::WithParamInterface<WindowCase> {};

// The root takes the focus from a text field when something else is pressed; the send button and the
// microphone belong to the field, so after a click on one the next words typed still go into it.
TEST_F(ProgramWindow, TheComposerKeepsTheKeyboardAfterAClickOnSendOrTheMicrophone) {
    const QString uid = signInMember(u"ada@example.org"_s, u"Ada Lovelace"_s);
    const auto at = QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1733000000000));
    putDocument(u"users/%1/threads/t1"_s.arg(uid), {{u"userId"_s, uid}, {u"title"_s, u"Trip to Accra"_s},
                                                   {u"isIncognito"_s, false}, {u"createdAt"_s, at}, {u"updatedAt"_s, at}});
    ASSERT_TRUE(startProgram(false));
    ::router().go(u"/app/threads/t1"_s);
    ThreadDetails* page = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (page = qobject_cast<ThreadDetails*>(shownPage())) && page->isVisible(); }));
    host->activateWindow();
    QApplication::setActiveWindow(host.get());
    ChatTextField* field = page->composer()->textField();
    for (const char* control : {"send", "mic"}) {
        SCOPED_TRACE(control);
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == field; }));
        if (QLatin1StringView(control) == "send") QTest::keyClicks(field, u"Plan a trip"_s);
        QAbstractButton* button = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            button = page->composer()->findChild<QAbstractButton*>(QString::fromLatin1(control));
            return button && button->isVisible();
        }));
        // Through the window, as the window system delivers a click (the root's filter and the focus
        // rules apply).
        QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, button->mapTo(host.get(), button->rect().center()));
        spin(100);
        EXPECT_EQ(QApplication::focusWidget(), field);
        if (QApplication::focusWidget()) QTest::keyClicks(QApplication::focusWidget(), u"next"_s);
        EXPECT_TRUE(field->toPlainText().endsWith(u"next"_s)) << field->toPlainText().toStdString();
        field->clear();
        spin(100);
    }
}

// Once a report is sent the dialog closes round its success view: the badge at its top, the line right
// under it, and no empty card as tall as the form below them.
TEST_P(ProgramWindowAt, TheReportDialogClosesRoundItsSuccessView) {
    const QString uid = signInMember(u"ada@example.org"_s, u"Ada Lovelace"_s);
    const auto at = QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1733000000000));
    putDocument(u"users/%1/threads/t1"_s.arg(uid), {{u"userId"_s, uid}, {u"title"_s, u"Trip to Accra"_s},
                                                   {u"isIncognito"_s, false}, {u"createdAt"_s, at}, {u"updatedAt"_s, at}});
    ASSERT_TRUE(startProgram(GetParam().dark, GetParam().size));
    ::router().go(u"/app/threads/t1"_s);
    settle();
    QWidget* page = shownPage();
    ASSERT_NE(page, nullptr);
    const auto old = ReportIssueModal::sender();
    ReportIssueModal::sender() = [](QVariantMap) -> QCoro::Task<> { co_return; };
    Chat answer;
    answer.id = u"m2"_s;
    answer.threadId = u"t1"_s;
    kit::detach([](QWidget* context, Chat message, bool dark) -> QCoro::Task<> {
        const bool sent = co_await ReportIssueModal::open(context, message, dark);
        Q_UNUSED(sent);
    }(page, answer, GetParam().dark));
    settle();
    ReportIssueModal* modal = nullptr;
    for (ReportIssueModal* m : host->findChildren<ReportIssueModal*>()) modal = m->isVisible() ? m : modal;
    ASSERT_NE(modal, nullptr);
    kit::ModalRoute* route = kit::ModalRoute::of(modal);
    ASSERT_NE(route, nullptr);
    modal->choice(u"no"_s)->click();
    modal->choice(u"copyright"_s)->click();
    settle();
    // A form taller than the window scrolls, with the program's thin handle (no stock bar with arrows).
    for (QScrollBar* bar : route->panel()->findChildren<QScrollBar*>())
        if (bar->isVisible()) {
            EXPECT_LE(std::min(bar->sizeHint().width(), bar->sizeHint().height()), 8) << "a stock scroll bar";
        }
    const int formHeight = route->panel()->height();
    modal->submitButton()->click();
    ASSERT_TRUE(spinUntil([&] { return modal->isSubmitted(); }));
    clock.advance(150);
    spin(15);
    clock.advance(200);   // the cross-fade; the dialog closes only after kCloseMs
    spin(50);
    QWidget* panel = route->panel();
    QWidget* badge = modal->findChild<QWidget*>(u"badge"_s);
    ASSERT_TRUE(badge && badge->isVisible());
    QLabel* line = nullptr;
    for (QLabel* l : badge->parentWidget()->findChildren<QLabel*>()) line = l->isVisible() ? l : line;
    ASSERT_TRUE(line);
    const QRect badgeBox(badge->mapTo(panel, QPoint(0, 0)), badge->size());
    const QRect lineBox(line->mapTo(panel, QPoint(0, 0)), line->size());
    EXPECT_LT(panel->height(), formHeight / 2) << panel->height() << " of " << formHeight;
    EXPECT_LE(badgeBox.top(), 48);
    EXPECT_LE(lineBox.top() - badgeBox.bottom(), 32) << "the line floats below the badge";
    EXPECT_LE(panel->height() - lineBox.bottom(), 64) << "an empty card under the line";
    EXPECT_EQ(testsupport::widgetsOutside(panel), QStringList());
    ReportIssueModal::sender() = old;
}

// The settings tab strip shows from the start that it scrolls: where tabs lie beyond an edge, that
// edge is shaded in the look's own ground, before anything has been scrolled.
TEST_P(ProgramWindowAt, TheSettingsStripShowsAtOnceThatItScrolls) {
    signInMember(u"ada@example.org"_s, u"Ada Lovelace"_s);
    ASSERT_TRUE(startProgram(GetParam().dark, GetParam().size));
    ::router().go(u"/app/settings/general"_s);
    settle();
    auto* frame = host->findChild<DashboardSettings*>();
    ASSERT_NE(frame, nullptr);
    SettingsTab* strip = frame->tabStrip();
    QScrollBar* bar = strip->scrollArea()->horizontalScrollBar();
    if (bar->maximum() == 0) GTEST_SKIP() << "every tab fits at this width";
    EXPECT_EQ(bar->value(), bar->minimum());
    EXPECT_FALSE(strip->leftFade()->isVisible());
    QWidget* fade = strip->rightFade();
    ASSERT_TRUE(fade->isVisible());
    const QRect view = strip->scrollArea()->viewport()->geometry();
    EXPECT_EQ(fade->geometry().right(), view.right());
    EXPECT_EQ(fade->height(), view.height());
    EXPECT_GT(fade->width(), 0);
    // It can be seen: the tabs under it are drawn otherwise than without it.
    const QRect box = fade->geometry().translated(strip->scrollArea()->mapTo(strip, QPoint(0, 0)));
    const QImage shaded = strip->grab(box).toImage();
    fade->hide();
    const QImage bare = strip->grab(box).toImage();
    fade->show();
    EXPECT_NE(shaded, bare);
}

// The window's own menu speaks every interface language the program offers, as soon as the account's
// language is chosen: only English says "Quit Vornix".
TEST_F(ProgramWindow, TheWindowsMenuSpeaksEveryInterfaceLanguage) {
    const QString uid = signInMember(u"ada@example.org"_s, u"Ada Lovelace"_s);
    ASSERT_TRUE(startProgram(false));
    auto* menu = host->findChild<QMenu*>(u"menuFile"_s);
    auto* quit = host->findChild<QAction*>(u"actionQuit"_s);
    ASSERT_TRUE(menu && quit);
    for (const AppLocale& locale : supportedLocales()) {
        const QString code = locale.toString();
        SCOPED_TRACE(code.toStdString());
        putDocument(u"users/"_s + uid, {{u"language"_s, code}});
        const QString shown = resolveLocale(locale).toString();
        ASSERT_TRUE(spinUntil([&] { return host->property(MainWindow::kInterfaceLanguage).toString() == shown; }));
        EXPECT_FALSE(menu->title().remove(u'&').trimmed().isEmpty());
        if (locale.languageCode == u"en"_s) {
            EXPECT_EQ(menu->title(), u"&File"_s);
            EXPECT_EQ(quit->text(), u"&Quit Vornix"_s);
        } else {
            EXPECT_NE(quit->text(), u"&Quit Vornix"_s) << "left in English";
            EXPECT_TRUE(quit->text().contains(u"Vornix"_s)) << quit->text().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ProgramWindowAt, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
