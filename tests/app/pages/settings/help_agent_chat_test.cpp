// The on-device help desk: its keyword rules (first match wins, any case), the 2000 ms pause on the
// clock for each send, sends that do nothing, an answer due after closing, and the contact card's
// buttons reaching the configured mail address and community link (or warning when unset).
#include "app/pages/help/help_agent_chat.h"
#include "backend/settings/deployment_settings.h"
#include "engine/method_channel.h"
#include "plugins/url_launcher/protocol.h"
#include "tests/app/pages/settings/settings_test_support.h"
#include "tests/backend/support/settings_file.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

TEST(HelpDeskRules, FirstMatchingRuleAnswersInAnyCase) {
    struct Case {
        QString question;
        QString type;
    };
    const Case cases[] = {
        {u"Does it work OFFLINE?"_s, u"gen-ui-status"_s},
        {u"Is Patois there"_s, u"gen-ui-status"_s},
        {u"how good is the generator"_s, u"gen-ui-checklist"_s},
        {u"a generator for my language"_s, u"gen-ui-status"_s},  // rule 1 is tested first
        {u"Make a VIDEO"_s, u"gen-ui-checklist"_s},
        {u"Image & Video Generation limits"_s, u"gen-ui-checklist"_s},
        {u"Supported Locales & Status"_s, u"gen-ui-contact"_s},  // none of the rule 1 or 2 words
        {u"I lost my phone"_s, u"gen-ui-contact"_s},
    };
    for (const Case& c : cases) {
        // The rules are static and need no widget; each answer is a map with type, sender and
        // text.
        const QVariantMap answer = HelpAgentChat::_getAgentResponseFor(c.question);
        EXPECT_EQ(answer.value(u"type"_s).toString(), c.type) << c.question.toStdString();
        EXPECT_EQ(answer.value(u"sender"_s).toString(), u"agent"_s);
    }
    // Text no rule matches falls through to the contact answer.
    EXPECT_TRUE(HelpAgentChat::_getAgentResponseFor(u"anything"_s).value(u"text"_s).toString().startsWith(
        u"Got it! I cannot answer this one here."_s));
}

class HelpDesk : public settings_test::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // The URL launcher channel is answered by the test, so launches are recorded and nothing
        // opens; canLaunch answers true.
        _launcher = std::make_unique<engine::MethodChannel>(registrar(u"ScriptedBrowser"_s)->messenger(),
                                                            QString::fromLatin1(plugins::url_launcher::kChannel));
        _launcher->setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodResult& r) {
            if (call.method == u"launch"_s) launched << call.arguments.toMap().value(u"url"_s).toString();
            // Returning after answering canLaunch keeps the call from being answered a second
            // time.
            if (call.method == u"canLaunch"_s) return r.success(true);
            r.success();
        });
        // The page sits in a shown, sized window so widths are laid out as on screen.
        window = std::make_unique<testsupport::RootView>();
        window->resize(900, 800);
        page = new HelpAgentChat(window.get());
        auto* l = new QVBoxLayout(window.get());
        l->addWidget(page);
        window->show();
        spin(20);
    }
    void TearDown() override {
        // The handler captures this, so the channel is released before the rest of the fixture.
        _launcher.reset();
        SettingsFixture::TearDown();
    }
    QStringList texts() const {
        QStringList out;
        // The sender followed by the first 12 characters of the text, enough to tell the messages
        // apart.
        for (const QVariantMap& m : page->messages()) out << m.value(u"sender"_s).toString() + u": "_s + m.value(u"text"_s).toString().left(12);
        return out;
    }
    void setLinks(const QString& email, const QString& community) {
        backend::DeploymentSettings s = backend::DeploymentSettings::defaults();
        s.supportEmail = email;
        s.communityLink = community;
        // The buttons read these settings when clicked, so the card already shown picks them up.
        ASSERT_TRUE(testing_support::writeDeploymentSettings(backend(), s));
    }
    QPushButton* lastButton(const QString& name) {
        const auto all = page->findChildren<QPushButton*>(name);
        // Each answer adds its own card, so the newest button is the last one found.
        return all.isEmpty() ? nullptr : all.last();
    }

    HelpAgentChat* page = nullptr;
    QStringList launched;
    std::unique_ptr<engine::MethodChannel> _launcher;
};

// Opened straight into a wide window (as a link opens it), the greeting takes the room its text
// needs up to 80 % of the window, not the narrow box of a list not yet laid out.
TEST_F(HelpDesk, TheGreetingUsesTheWidthOfTheOpenedWindow) {
    spin(50);
    QWidget* greeting = page->findChild<QWidget*>(u"helpBubble"_s);
    ASSERT_NE(greeting, nullptr);
    EXPECT_GT(greeting->width(), 600) << greeting->width();
    EXPECT_LE(greeting->width(), int(window->width() * 0.8));
}

TEST_F(HelpDesk, EachSendIsAnsweredTwoSecondsLater) {
    ASSERT_EQ(page->messages().size(), 1);
    EXPECT_EQ(page->messages()[0].value(u"type"_s).toString(), u"gen-ui-actions"_s);
    // A quick action sends its label as it is.
    QWidget* action = page->findChildren<QWidget*>(u"helpQuickAction"_s).value(1);
    ASSERT_NE(action, nullptr);
    click(action);
    clock.advance(500);
    page->input()->setText(u"  offline?  "_s);
    // The text is sent trimmed as "offline?", and the input is cleared.
    page->_handleUserSendMessage();
    EXPECT_TRUE(page->input()->text().isEmpty());
    EXPECT_TRUE(page->isTyping());
    EXPECT_EQ(texts(), (QStringList{u"agent: Hello! I am "_s, u"user: Image & Vide"_s, u"user: offline?"_s}));

    // The quick action was sent at 0 ms and the question at 500 ms; at 1999 ms neither answer has
    // arrived, at 2000 ms the first one does, and at 2500 ms the second.
    clock.advance(1499);
    EXPECT_EQ(page->messages().size(), 3);
    clock.advance(1);
    ASSERT_EQ(page->messages().size(), 4);
    EXPECT_EQ(page->messages()[3].value(u"type"_s).toString(), u"gen-ui-checklist"_s);
    // The flag clears on the first answer even though the second is still due.
    EXPECT_FALSE(page->isTyping()) << "the first answer clears the flag";
    clock.advance(500);
    ASSERT_EQ(page->messages().size(), 5);
    EXPECT_EQ(page->messages()[4].value(u"type"_s).toString(), u"gen-ui-status"_s);

    // A send of spaces adds nothing and schedules no reply.
    page->input()->setText(u"   "_s);
    page->_handleUserSendMessage();
    clock.advance(HelpAgentChat::kReplyDelayMs);
    EXPECT_EQ(page->messages().size(), 5);
}

TEST_F(HelpDesk, AnAnswerDueAfterClosingIsDropped) {
    // Deleting the page must also cancel its pending reply timer; advancing afterwards must not
    // deliver into the deleted page.
    const int before = clock.pendingTimers();
    page->_handleUserSendMessage(u"hello"_s);
    delete page;
    page = nullptr;
    EXPECT_EQ(clock.pendingTimers(), before);
    clock.advance(HelpAgentChat::kReplyDelayMs);
}

TEST_F(HelpDesk, ContactButtonsMailTheQuestionAndOpenTheCommunity) {
    page->_handleUserSendMessage(u"Where is my invoice & receipt?"_s);
    clock.advance(HelpAgentChat::kReplyDelayMs);
    QPushButton* email = lastButton(u"helpEmailDesk"_s);
    ASSERT_NE(email, nullptr);

    // Unset in this installation: a warning, nothing opened.
    email->click();
    // With no support address set, a toast warns and nothing is launched.
    ASSERT_TRUE(spinUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), u"The support e-mail address is not set for this installation."_s);
    EXPECT_TRUE(launched.isEmpty());

    setLinks(u"desk@example.org"_s, u"https://community.example.org/vornix"_s);
    email->click();
    ASSERT_TRUE(spinUntil([&] { return launched.size() == 1; }));
    // Subject and body are percent-encoded: spaces as %20, "&" as %26 and "?" as %3F.
    EXPECT_EQ(launched[0], u"mailto:desk@example.org?subject=Help%20desk%20question&body=Where%20is%20my%20invoice%20%26%20receipt%3F"_s);
    lastButton(u"helpCommunity"_s)->click();
    ASSERT_TRUE(spinUntil([&] { return launched.size() == 2; }));
    EXPECT_EQ(launched[1], u"https://community.example.org/vornix"_s);
}

}  // namespace
