// The home page against the embedded backend: greeting from the profile, the chips, and starting a
// conversation (guest sign-in, the thread written, the location opened, a failure giving the text back).
#include "app/components/chat/chat_text_field.h"
#include "app/components/chat/custom_chat_box.h"
#include "app/components/dashboard/suggestions.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/toast_service.h"
#include "kit/async/clock.h"
#include "kit/router/router.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/support/await.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using test_support::await;

namespace {

using dashboard_test::NamedPage;

// Two routes only: "/app" is the real home page, and any thread location opens a named
// placeholder, so a started conversation shows up only as a change of location.
class HomeTest : public dashboard_test::DashboardBackendFixture {
protected:
    void start() {
        std::vector<kit::RouteNode> routes;
        routes.push_back(kit::RouteNode::route(u"/app"_s, [](const kit::RouteState&) { return new DashboardHome; },
                                               kit::PageKind::Plain)
                             .named(u"/app"_s));
        routes.push_back(kit::RouteNode::route(u"/app/threads/:threadId"_s,
                                               [](const kit::RouteState&) { return new NamedPage(u"Thread"_s); },
                                               kit::PageKind::Plain)
                             .named(u"thread"_s));
        open(std::move(routes), u"/app"_s);
        // The home page must be the navigator's top page as soon as the window opens; the ASSERT
        // ends only this helper, not the test.
        home = qobject_cast<DashboardHome*>(router->rootNavigator()->topPage());
        ASSERT_NE(home, nullptr);
    }
    // Always the same e-mail, with the given display name; an empty name leaves the account
    // without one.
    QString signInMember(const QString& displayName) {
        return DashboardBackendFixture::signInMember(u"ada@example.org"_s, displayName);
    }
    void putProfile(const QString& uid, const QVariantMap& data) { putDocument(u"users/"_s + uid, data); }
    // Sets the text through the controller and calls handleSend directly, with no key press or
    // click.
    void send(const QString& text) {
        home->controller().setText(text);
        home->composer()->handleSend();
    }
    bool opened() {
        // True once the router has moved to any thread location; false if the wait runs out.
        return spinUntil([&] { return router->location().startsWith(u"/app/threads/"_s); });
    }
    QString threadId() { return router->currentState().pathParameter(u"threadId"_s); }
    // nullopt when the location has no such key, which is how the tests check that a value did not
    // travel.
    std::optional<QString> query(const QString& key) { return router->currentState().query(key); }
    QVariantMap thread(const QString& owner, const QString& id) {
        return document(u"users/%1/threads/%2"_s.arg(owner, id));
    }

    DashboardHome* home = nullptr;
};

// An empty profile means no profile document is written at all, and an empty displayName means the
// account has none.
struct GreetingCase {
    const char* name;
    QVariantMap profile;
    const char* displayName;
    const char* expected;
    friend void PrintTo(const GreetingCase& c, std::ostream* os) { *os << c.name; }
};
class HomeGreeting : public HomeTest, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(HomeGreeting, FollowsTheProfile) {
    const QString uid = signInMember(QString::fromUtf8(GetParam().displayName));
    if (!GetParam().profile.isEmpty()) putProfile(uid, GetParam().profile);
    start();
    const QString expected = QString::fromUtf8(GetParam().expected);
    // The greeting is waited for, because the profile reaches the page through the providers
    // asynchronously.
    EXPECT_TRUE(spinUntil([&] { return home->greetingLabel()->text() == expected; }))
        << home->greetingLabel()->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HomeGreeting,
    ::testing::Values(
        GreetingCase{"WholeNickname", {{u"nickname"_s, u"Captain Ada"_s}, {u"name"_s, u"Ada Lovelace"_s}}, "",
                     "Hello Captain Ada! What do you need my help with?"},
        GreetingCase{"FirstWordOfName", {{u"name"_s, u"  Ada Lovelace "_s}}, "", "Hello Ada! What do you need my help with?"},
        GreetingCase{"AccountNameWithoutProfile", {}, "Grace Hopper", "Hello Grace! What do you need my help with?"},
        GreetingCase{"NoNameAtAll", {{u"nickname"_s, u""_s}}, "", "Hello! What do you need help with today?"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeTest, AGuestNotYetSignedInIsSignedInBeforeTheThreadIsWritten) {
    // No sign-in beforehand: sending is what must create the anonymous user before the thread is
    // written under its id.
    start();
    send(u"Plan a trip to Accra"_s);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(AuthService::getUser().has_value());
    EXPECT_TRUE(AuthService::getUser()->isAnonymous);
    const QVariantMap doc = thread(AuthService::getUser()->uid, threadId());
    EXPECT_EQ(doc.value(u"firstPrompt"_s), u"Plan a trip to Accra"_s);
    EXPECT_EQ(query(u"initialPrompt"_s), u"Plan a trip to Accra"_s);
    EXPECT_FALSE(query(u"intent"_s).has_value());
    EXPECT_FALSE(query(u"mediaUrl"_s).has_value());
    EXPECT_TRUE(home->controller().text().isEmpty());
}

TEST_F(HomeTest, AttachmentsWithoutTextStartTheThreadAndTravelInTheLocation) {
    const QString uid = signInMember({});
    start();
    // The URLs travel in mediaUrl in the order they were added, joined by commas, with the space
    // kept as it is in the decoded value.
    home->composer()->addAttachment(u"https://files.test/a b.png"_s, u"a b.png"_s);
    home->composer()->addAttachment(u"https://files.test/c.png"_s, u"c.png"_s);
    home->composer()->handleSend();
    ASSERT_TRUE(opened());
    EXPECT_EQ(thread(uid, threadId()).value(u"firstPrompt"_s), u"Sent attachment"_s);
    EXPECT_FALSE(query(u"initialPrompt"_s).has_value());
    EXPECT_EQ(query(u"mediaUrl"_s), u"https://files.test/a b.png,https://files.test/c.png"_s);
}

TEST_F(HomeTest, TheRandomTipChipFillsTheComposerAndStartsWithItsIntent) {
    signInMember({});
    start();
    auto chips = home->suggestions()->chips();
    ASSERT_EQ(chips.size(), 6);
    // Index 5 of the six chips is the one this test expects to carry the random_tip intent.
    QTest::mouseClick(chips[5], Qt::LeftButton);
    EXPECT_EQ(home->controller().text(), u"Give me a helpful productivity tip for today"_s);
    EXPECT_EQ(home->intent().value(), u"random_tip"_s);
    home->composer()->handleSend();
    ASSERT_TRUE(opened());
    EXPECT_EQ(query(u"intent"_s), u"random_tip"_s);
    EXPECT_EQ(query(u"initialPrompt"_s), u"Give me a helpful productivity tip for today"_s);
}

TEST_F(HomeTest, AfterAChipTypingGoesOnAtTheEndOfItsPrompt) {
    start();
    auto chips = home->suggestions()->chips();
    ASSERT_EQ(chips.size(), 6);
    // The first chip fills in "Write an email to " and focuses the text field, so typing "Ada"
    // goes on at the end of that text.
    QTest::mouseClick(chips[0], Qt::LeftButton);
    QWidget* focused = home->window()->focusWidget();
    ASSERT_EQ(focused, static_cast<QWidget*>(home->composer()->textField()));
    QTest::keyClicks(focused, u"Ada"_s);
    EXPECT_EQ(home->controller().text(), u"Write an email to Ada"_s);
    EXPECT_EQ(home->intent().value(), u"write_email"_s);
}

TEST_F(HomeTest, TypingAChipLabelSelectsItsIntent) {
    start();
    home->controller().setText(u"Write Code"_s);
    EXPECT_EQ(home->intent().value(), u"write_code"_s);
    // Only typing the exact label selects the intent; text added after it keeps the intent already
    // selected.
    home->controller().setText(u"Write Code please"_s);
    EXPECT_EQ(home->intent().value(), u"write_code"_s) << "a longer text changes nothing";
}

TEST_F(HomeTest, AnImageIntentIsPrefixedOnce) {
    const QString uid = signInMember({});
    start();
    // The intent is set before sending, so the prompt in the location gets "Generate image: " in
    // front of it exactly once.
    home->intent().set(u"create_image"_s);
    send(u"a baobab at dusk"_s);
    ASSERT_TRUE(opened());
    EXPECT_EQ(query(u"initialPrompt"_s), u"Generate image: a baobab at dusk"_s);
    EXPECT_EQ(query(u"intent"_s), u"create_image"_s);
}

TEST_F(HomeTest, AFailedStartGivesTheTextBackAndSaysWhy) {
    signInMember({});
    start();
    // The store is taken down after the page has loaded, so only the start of the conversation
    // fails.
    takeStoreDown();
    send(u"Tell me about Great Zimbabwe"_s);
    // Waits for the page to stop being busy; only then have the text, the location and the toast
    // all settled.
    ASSERT_TRUE(spinUntil([&] { return !home->isBusy(); }));
    EXPECT_EQ(router->location(), u"/app"_s);
    EXPECT_EQ(home->controller().text(), u"Tell me about Great Zimbabwe"_s);
    ASSERT_NE(ToastService::currentToast(), nullptr);
    EXPECT_TRUE(toastText().startsWith(u"Failed to start chat: "_s));
    EXPECT_FALSE(home->composer()->isSending());
}

}  // namespace
