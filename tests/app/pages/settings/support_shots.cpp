// Pictures of the support pages for looking at (light and dark, wide and narrow): the three support
// views, the feedback form and its success dialog, and the help desk, written to $VORNIX_SHOTS_DIR or
// /tmp/support_shots. Run with --gtest_also_run_disabled_tests --gtest_filter=*SupportShots*.
#include "app/pages/help/help_agent_chat.h"
#include "app/pages/settings/feedback_settings.h"
#include "app/pages/settings/support_settings.h"
#include "app/services/function_service.h"
#include "kit/async/task.h"
#include "tests/app/pages/settings/settings_test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

class SupportShots : public settings_test::SettingsFixture {};

// Disabled, so it runs only when named: for each of the two looks and two widths it writes one
// picture per view, e.g. "support_home_dark_600.png".
TEST_F(SupportShots, DISABLED_Pages) {
    // The folder comes from the environment with a fixed fallback; mkpath makes any missing
    // parents and does nothing if the folder exists.
    const QString dir = qEnvironmentVariable("VORNIX_SHOTS_DIR", u"/tmp/support_shots"_s);
    QDir().mkpath(dir);
    uid = signInMember(u"adaeze@example.org"_s, u"Adaeze Okafor"_s);
    putDocument(u"users/"_s + uid, {{u"id"_s, uid}, {u"name"_s, u"Adaeze Okafor"_s}});
    // A short conversation with the automatic agent.
    for (const QString& text : {u"Accept"_s, u"How do I export my data?"_s}) {
        const QVariantMap payload{{u"text"_s, text}};
        // Sent through the function service and awaited, so the stored conversation exists before
        // any page opens; "Accept" goes first because it is the consent message.
        wait(FunctionService::callFunction(u"chatWithSupportAgent"_s, payload));
    }
    backend().startHealthChecks();
    // Runs the event loop, moves the test clock on by 3000 ms so clock-driven animations finish,
    // and runs it again before grabbing the window.
    auto save = [&](const QString& tag) {
        spin(60);
        clock.advance(3000);
        spin(60);
        window->grab().save(dir + u"/"_s + tag + u".png"_s);
    };
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(1024, 900), QSize(600, 900)}) {
            const QString look = (dark ? u"_dark_"_s : u"_light_"_s) + QString::number(size.width());
            const QString support = u"/app/settings/support"_s;
            // Each openSettings call gives a new window, so the dark look is set again after it.
            openSettings(support, size, {{support, [](const kit::RouteState&) { return new SupportSettings; }}});
            window->setDark(dark);
            auto* page = window->findChild<SupportSettings*>();
            save(u"support_home"_s + look);
            page->showView(SupportSettings::SupportView::messages);
            save(u"support_messages"_s + look);
            page->showView(SupportSettings::SupportView::chat);
            page->field()->setPlainText(u"Thanks!"_s);
            save(u"support_chat"_s + look);

            const QString feedback = u"/app/settings/feedback"_s;
            openSettings(feedback, size, {{feedback, [](const kit::RouteState&) { return new FeedbackSettings; }}});
            window->setDark(dark);
            auto* form = window->findChild<FeedbackSettings*>();
            form->textField()->setPlainText(u"The language chips are lovely."_s);
            form->setScreenshot(u"/tmp/screenshot 1.png"_s);
            save(u"feedback"_s + look);
            form->accountDataBox()->setChecked(true);
            save(u"feedback_opted_in"_s + look);
            // Detached, not awaited: the dialog stays open for the next grab.
            kit::detach(form->_showSuccessDialog());
            save(u"feedback_dialog"_s + look);

            // The routed window goes first, then its router; the help desk is shown alone in a
            // bare root view with no routes.
            window.reset();
            router.reset();
            window = std::make_unique<testsupport::RootView>();
            window->resize(size);
            window->setDark(dark);
            auto* desk = new HelpAgentChat(window.get());
            auto* l = new QVBoxLayout(window.get());
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(desk);
            window->show();
            for (const QString& q : {u"Supported Locales & Status"_s, u"Is patois offline?"_s, u"Make an image"_s}) {
                desk->_handleUserSendMessage(q);
                // Each question's reply waits on the test clock, so moving it by the reply delay
                // lands the answer before the next question.
                clock.advance(HelpAgentChat::kReplyDelayMs);
            }
            save(u"help_desk"_s + look);
            // Dropped here so the next pass starts with no window.
            window.reset();
        }
    }
}

}  // namespace
