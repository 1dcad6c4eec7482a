// Messaging through the real channels: permission, a token kept across restarts, topics, messages
// shown in the window or as a desktop notification whose click opens them, the launch message.
#include "backend/common/service_error.h"
#include "backend/messaging/messaging_service.h"
#include "plugins/messaging/client/firebase_messaging.h"
#include "plugins/messaging/host/notification_popup.h"
#include "tests/backend/support/backend_fixture.h"

#include <QDir>
#include <QMouseEvent>

using namespace Qt::StringLiterals;
using plugins::messaging::AuthorizationStatus;
using plugins::messaging::FirebaseMessaging;
using plugins::messaging::RemoteMessage;

namespace {

// Adds a handle on the backend's own messaging service and a helper that addresses a topic. The
// helper prefixes "/topics/" to the name, the same form the standalone service below is sent to.
class Messaging : public testing_support::BackendFixture {
protected:
    backend::messaging::MessagingService& service() { return backend().messaging(); }
    // Returns the service's reply map unchanged. The launch-message test reads "messageId" from
    // it.
    QVariantMap sendToTopic(const QString& topic, const QVariantMap& data, const QVariantMap& notification = {}) {
        return service().send(u"/topics/"_s + topic, data, notification);
    }
};

// A token is issued once and kept: asking twice, or asking after a restart, answers the same one.
// Only deleteToken makes the next getToken issue a different token.
TEST_F(Messaging, PermissionAndATokenThatSurvivesARestart) {
    QString token;
    {
        // The inner block destroys this client before restart(), so the token checked afterwards
        // comes from a client created afresh.
        FirebaseMessaging messaging(appMessenger());
        EXPECT_EQ(wait(messaging.requestPermission()), AuthorizationStatus::Authorized);
        token = wait(messaging.getToken());
        // Only a lower bound on the length is checked, at least 40 characters, not a format.
        EXPECT_GE(token.size(), 40);
        EXPECT_EQ(wait(messaging.getToken()), token);
    }
    restart();
    FirebaseMessaging again(appMessenger());
    EXPECT_EQ(wait(again.getToken()), token);
    // After the token is deleted, the next getToken answers a new token, not an empty one.
    wait(again.deleteToken());
    EXPECT_NE(wait(again.getToken()), token);
}

// Delivery depends on the subscription alone. The same topic sent to after unsubscribing produces
// nothing, and an unusable topic name is refused before anything is subscribed.
TEST_F(Messaging, TopicMessagesArriveOnlyWhileSubscribed) {
    FirebaseMessaging messaging(appMessenger());
    QList<RemoteMessage> received;
    QObject::connect(&messaging, &FirebaseMessaging::messageReceived, [&](const RemoteMessage& m) { received.append(m); });
    wait(messaging.subscribeToTopic(u"user123"_s));
    sendToTopic(u"user123"_s, {{u"threadId"_s, u"t1"_s}, {u"chatId"_s, u"c1"_s}}, {{u"title"_s, u"Hi"_s}, {u"body"_s, u"There"_s}});
    // spinUntil runs the event loop until the message arrives. ASSERT stops the test there, so the
    // indexing below never reads an empty list.
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].data.value(u"threadId"_s).toString(), u"t1"_s);
    ASSERT_TRUE(received[0].notification);
    EXPECT_EQ(received[0].notification->title, u"Hi"_s);
    EXPECT_TRUE(presenter->shown.isEmpty()) << "an active window shows it itself";

    // The second send is checked only over a 50 ms window: the count must still be 1 when it ends.
    wait(messaging.unsubscribeFromTopic(u"user123"_s));
    sendToTopic(u"user123"_s, {{u"threadId"_s, u"t2"_s}});
    spin(50);
    EXPECT_EQ(received.size(), 1);
    // The space and "!" make the name unusable. errorOf gives the refusal's error code rather than
    // throwing.
    EXPECT_EQ(errorOf(messaging.subscribeToTopic(u"bad topic!"_s)), u"invalid-argument"_s);
}

// A start opens nothing of messaging (its database waits for its first use, after the window); a
// message that first use sends, with no call to the bridge before it, still reaches the window.
TEST_F(Messaging, AStartOpensNothingAndTheFirstUsesMessageArrives) {
    // The temporary client subscribes and is destroyed at once. The subscription outlives both the
    // client and the restart.
    wait(FirebaseMessaging(appMessenger()).subscribeToTopic(u"u1"_s));
    restart();
    // openedMessaging() stays null until something uses messaging. Creating a client, connecting
    // to it and spinning the loop for 20 ms do not count as a use.
    EXPECT_EQ(backend().openedMessaging(), nullptr);
    FirebaseMessaging messaging(appMessenger());
    QList<RemoteMessage> received;
    QObject::connect(&messaging, &FirebaseMessaging::messageReceived, [&](const RemoteMessage& m) { received.append(m); });
    spin(20);
    EXPECT_EQ(backend().openedMessaging(), nullptr);
    // This send is the first use. The message must still reach the client connected before the
    // database was opened.
    sendToTopic(u"u1"_s, {{u"threadId"_s, u"t1"_s}});
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].data.value(u"threadId"_s).toString(), u"t1"_s);
}

// A message stored by another process on the folder while the program was closed (an operator's
// command) arrives once the program opens messaging again, once; what arrived before does not repeat.
TEST_F(Messaging, WhatArrivedWhileTheProgramWasClosedArrivesOnceAtTheNextOpening) {
    // Collects the threadIds one fresh client receives. getToken serves as the first use that
    // opens messaging, then the loop spins 50 ms. The client is destroyed when the lambda returns.
    const auto receivedAfterStart = [&] {
        FirebaseMessaging messaging(appMessenger());
        QStringList threads;
        QObject::connect(&messaging, &FirebaseMessaging::messageReceived,
                         [&](const RemoteMessage& m) { threads.append(m.data.value(u"threadId"_s).toString()); });
        wait(messaging.getToken());
        spin(50);
        return threads;
    };
    wait(FirebaseMessaging(appMessenger()).subscribeToTopic(u"u1"_s));
    // "seen" is delivered before the restart, so it must not appear again in either list below.
    sendToTopic(u"u1"_s, {{u"threadId"_s, u"seen"_s}});
    restart();
    {
        // A second service on the same data folder and clock writes as another process would. Its
        // block ends before the program opens messaging again.
        backend::messaging::MessagingService elsewhere(backend().paths().dataDir, backend().clock());
        elsewhere.send(u"/topics/u1"_s, {{u"threadId"_s, u"decided"_s}}, {{u"title"_s, u"Review"_s}, {u"body"_s, u"Done"_s}});
        // Sent to a topic this device never subscribed to, so it must be filtered out at the next
        // opening.
        elsewhere.send(u"/topics/other"_s, {{u"threadId"_s, u"not-ours"_s}});
    }
    EXPECT_EQ(receivedAfterStart(), QStringList{u"decided"_s});
    restart();
    // A second restart finds nothing new: "decided" was marked as delivered by the first opening.
    EXPECT_EQ(receivedAfterStart(), QStringList());
}

// A message addressed to a device token reaches only the client holding that token.
TEST_F(Messaging, MessagesForThisDeviceTokenArrive) {
    FirebaseMessaging messaging(appMessenger());
    QList<RemoteMessage> received;
    QObject::connect(&messaging, &FirebaseMessaging::messageReceived, [&](const RemoteMessage& m) { received.append(m); });
    const QString token = wait(messaging.getToken());
    // Sent first on purpose: if it were delivered, the list would reach one entry with "x" and the
    // check below would fail.
    service().send(u"someone-elses-token"_s, {{u"threadId"_s, u"x"_s}});
    service().send(token, {{u"threadId"_s, u"mine"_s}});
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].data.value(u"threadId"_s).toString(), u"mine"_s);
}

// With the window inactive, messages become desktop notifications instead of messageReceived
// signals. Clicking one emits messageOpenedApp with that message and raises the window.
TEST_F(Messaging, AnInactiveWindowGetsADesktopNotificationWhoseClickOpensTheMessage) {
    FirebaseMessaging messaging(appMessenger());
    QList<RemoteMessage> received, opened;
    QObject::connect(&messaging, &FirebaseMessaging::messageReceived, [&](const RemoteMessage& m) { received.append(m); });
    QObject::connect(&messaging, &FirebaseMessaging::messageOpenedApp, [&](const RemoteMessage& m) { opened.append(m); });
    wait(messaging.subscribeToTopic(u"u1"_s));
    // Switches the presenter to the path where desktop notifications are shown.
    presenter->active = false;
    // The notification part wins over the data keys; without it the data keys serve.
    sendToTopic(u"u1"_s, {{u"threadId"_s, u"t1"_s}, {u"title"_s, u"data title"_s}}, {{u"title"_s, u"Answer ready"_s}, {u"body"_s, u"Open it"_s}});
    sendToTopic(u"u1"_s, {{u"threadId"_s, u"t2"_s}, {u"title"_s, u"From data"_s}, {u"body"_s, u"Body"_s}});
    // Neither part has a title here, so the notification falls back to the program's default title
    // checked below.
    sendToTopic(u"u1"_s, {{u"threadId"_s, u"t3"_s}});
    // Checked without spinning the loop: the three notifications are already recorded by the time
    // the sends return.
    ASSERT_EQ(presenter->shown.size(), 3);
    EXPECT_EQ(presenter->shown[0].title, u"Answer ready"_s);
    EXPECT_EQ(presenter->shown[0].body, u"Open it"_s);
    EXPECT_EQ(presenter->shown[1].title, u"From data"_s);
    EXPECT_EQ(presenter->shown[2].title, u"Vornix"_s);
    // Even after the loop runs, no messageReceived arrives while the window is inactive.
    spin(30);
    EXPECT_TRUE(received.isEmpty());

    // Clicking the second notification opens the t2 message, not the first one shown, and raises
    // the window exactly once.
    presenter->shown[1].onClicked();
    ASSERT_TRUE(spinUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0].data.value(u"threadId"_s).toString(), u"t2"_s);
    EXPECT_EQ(presenter->raised, 1);
}

// The message id given in "--open-message=" at launch is answered by getInitialMessage once per
// start. An id the service does not know answers nothing.
TEST_F(Messaging, TheLaunchMessageIsHandedOutOnce) {
    wait(FirebaseMessaging(appMessenger()).subscribeToTopic(u"u1"_s));
    const QString id = sendToTopic(u"u1"_s, {{u"threadId"_s, u"t9"_s}, {u"chatId"_s, u"c9"_s}}).value(u"messageId"_s).toString();
    // launchArguments must be set before restart(), which starts the program with them.
    launchArguments = {u"vornix"_s, u"--open-message="_s + id};
    restart();
    {
        FirebaseMessaging messaging(appMessenger());
        const auto initial = wait(messaging.getInitialMessage());
        ASSERT_TRUE(initial);
        EXPECT_EQ(initial->data.value(u"chatId"_s).toString(), u"c9"_s);
        // The second call in the same start answers empty, even though the first call succeeded.
        EXPECT_FALSE(wait(messaging.getInitialMessage()));
    }
    launchArguments = {u"vornix"_s, u"--open-message=unknown"_s};
    restart();
    EXPECT_FALSE(wait(FirebaseMessaging(appMessenger()).getInitialMessage()));
}

// The corner card drawn where no tray shows messages; saved for a look with VORNIX_SHOTS=<folder>.
TEST(NotificationPopupLook, HoldsTitleAndBodyAndOpensOnClick) {
    // The popup is created with new and never deleted directly. The flush at the end of the test
    // runs any deferred deletions pending by then.
    bool clicked = false;
    auto* popup = new plugins::messaging::NotificationPopup(
        u"🎨 Vornix Masterpiece Ready!"_s, u"Your generated artwork is ready: \"a woman at sunset\""_s, [&] { clicked = true; });
    popup->present();
    const QPixmap shot = popup->grab();
    // The width is fixed at 360 whatever the text. The height only has to exceed 40, so it can
    // grow with wrapped lines.
    EXPECT_EQ(shot.width(), 360);
    EXPECT_GT(shot.height(), 40);
    // The shot is written only when the environment variable is set and non-empty, so a normal run
    // leaves no file.
    if (const QByteArray dir = qgetenv("VORNIX_SHOTS"); !dir.isEmpty()) shot.save(QString::fromLocal8Bit(dir) + u"/notification_popup.png"_s);
    // A left-button release at local point (10, 10), with its global position mapped from the
    // popup. The buttons still held are NoButton because the release ends the press.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), popup->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(popup, &release);
    EXPECT_TRUE(clicked);
    // Runs pending deleteLater requests before the test returns, since the test owns no pointer it
    // deletes itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
