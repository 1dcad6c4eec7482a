// The small services over the embedded backend: catalogues, analytics and presence, uploads,
// microphone permission and push messaging (token, topics, arriving messages).
#include "tests/app/services/service_fixture.h"

#include "app/components/notifications/foreground_notification_banner.h"
#include "app/services/analytics_service.h"
#include "app/services/app_permission_service.h"
#include "app/services/auth_service.h"
#include "app/services/fcm_service.h"
#include "app/services/global_service.h"
#include "app/services/presence_service.h"
#include "app/services/storage_service.h"
#include "backend/messaging/messaging_service.h"
#include "backend/presence/realtime_database.h"
#include "docstore/document_store.h"
#include "docstore/write.h"
#include "kit/async/clock.h"
#include "kit/overlay/overlay.h"
#include "plugins/messaging/protocol.h"
#include "plugins/realtime_database/protocol.h"
#include "kit/router/navigator_key.h"
#include "kit/router/router.h"
#include "tests/support/await.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using test_support::await;

namespace {

// The debug lines written while it lives.
class LogCapture {
public:
    // Points the static s_lines at this capture's list before installing the handler. The handler
    // is a captureless lambda, as a QtMessageHandler function pointer must be, so the static is
    // its only way to reach the list. Messages of every type are recorded, not only debug lines.
    // The handler that was installed before is kept for the destructor.
    LogCapture() {
        s_lines = &lines;
        _previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (s_lines) s_lines->append(text);
        });
    }
    // Puts the earlier handler back before clearing the static, so no message arriving during
    // teardown is appended to a list being destroyed. Captures must not overlap: a second live
    // capture would repoint s_lines, and the first one's destructor would then clear it.
    ~LogCapture() {
        qInstallMessageHandler(_previous);
        s_lines = nullptr;
    }
    // has needs the whole line to match exactly; hasPrefix is for lines that end in an error text
    // the tests do not pin down.
    bool has(const QString& line) const { return lines.contains(line); }
    bool hasPrefix(const QString& prefix) const {
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(prefix); });
    }
    QStringList lines;

private:
    // Shared by every LogCapture, because the message handler can only reach state through a
    // static.
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler _previous;
};

class PlatformServices : public app_test::ServiceFixture {
protected:
    // Seeds one document through a single commit under the admin context, independent of which
    // user the test has signed in.
    void write(const QString& path, const QVariantMap& data) {
        backend().documentStore().commit(docstore::AuthContext::admin(), {docstore::Write::set(path, data)});
    }
    // Removes the collection's documents one commit at a time, using the ids the fixture reports,
    // so a case starts from its own entries only and not from whatever the backend was seeded
    // with.
    void clearCollection(const QString& collection) {
        for (const QString& id : documentIds(collection))
            backend().documentStore().commit(docstore::AuthContext::admin(),
                                             {docstore::Write::remove(collection + u'/' + id)});
    }
    // Flattens topics to their tags in list order, so order and content can be compared as one
    // string list.
    static QStringList tags(const QList<CulturalFocus>& topics) {
        QStringList out;
        for (const auto& t : topics) out << t.tag;
        return out;
    }
};

// ---- Catalogues ---------------------------------------------------------------------------------------

struct FocusCase {
    const char* name;
    QList<QVariantMap> stored;
    QStringList expectedHead;  // the stored entries as read, in the store's order
    // Stored entries plus the built-ins they do not duplicate. For example: "Empty" gives 0 + 18 =
    // 18; "FamilyInOtherCase" gives 1 + 17 = 18, because one built-in is matched;
    // "NameOnlyIsNotTheBuiltInTag" gives 1 + 18 = 19; "NewTopicsKeepTheirOrder" gives 3 + 17 = 20,
    // because "business" replaces a built-in.
    int expectedCount;
};
// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class CulturalFocusCatalogue : public PlatformServices, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(CulturalFocusCatalogue, StoredTopicsFirstThenTheMissingBuiltIns) {
    const FocusCase& c = GetParam();
    clearCollection(u"cultural focus"_s);
    // Document ids "0", "1", "2" ascend with the index, so the store's order is the order the case
    // lists its entries.
    for (int i = 0; i < c.stored.size(); ++i) write(u"cultural focus/%1"_s.arg(i), c.stored[i]);

    const QList<CulturalFocus> topics = await(GlobalService::getCulturalFocus());
    ASSERT_EQ(topics.size(), c.expectedCount);
    const QStringList all = tags(topics);
    // Only the leading part is checked against the stored entries; the remainder is checked
    // against the built-ins below.
    EXPECT_EQ(all.mid(0, c.expectedHead.size()), c.expectedHead);
    // The built-ins follow in their fixed order, without those already stored.
    QStringList builtIns;
    // A stored tag is lowercased before it is compared with a built-in tag. So a stored "Family"
    // removes the built-in whose tag is "family", and that built-in must not reappear later in the
    // list.
    for (const auto& t : GlobalService::defaultCulturalFocus())
        if (!std::any_of(c.expectedHead.cbegin(), c.expectedHead.cend(),
                         [&](const QString& s) { return s.toLower() == t.tag; }))
            builtIns << t.tag;
    EXPECT_EQ(all.mid(c.expectedHead.size()), builtIns);
}

// The name generator uses each case's name, so a failure reads as, for example,
// Cases/CulturalFocusCatalogue.StoredTopicsFirstThenTheMissingBuiltIns/Empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CulturalFocusCatalogue,
    ::testing::Values(
        FocusCase{"Empty", {}, {}, 18},
        FocusCase{"FamilyInOtherCase", {{{u"tag"_s, u"Family"_s}, {u"name"_s, u"Family"_s}}}, {u"Family"_s}, 18},
        FocusCase{"NameOnlyIsNotTheBuiltInTag", {{{u"name"_s, u"Pop Culture"_s}}}, {u"Pop Culture"_s}, 19},
        FocusCase{"NewTopicsKeepTheirOrder",
                  {{{u"tag"_s, u"zz_new"_s}}, {{u"tag"_s, u"business"_s}}, {{u"tag"_s, u"aa_new"_s}}},
                  {u"zz_new"_s, u"business"_s, u"aa_new"_s}, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlatformServices, CataloguesDegradeWithoutTheDatabase) {
    engine::BinaryMessenger* messenger = engine::appMessenger();
    // With no app messenger, neither catalogue call can reach the database. Cultural focus falls
    // back to all 18 built-ins, and languages fall back to an empty list. Only EXPECTs are used,
    // so a failure never skips the line that restores the messenger for later tests.
    engine::setAppMessenger(nullptr);
    EXPECT_EQ(await(GlobalService::getCulturalFocus()).size(), 18);
    EXPECT_TRUE(await(GlobalService::getLanguages()).isEmpty());
    engine::setAppMessenger(messenger);
}

TEST_F(PlatformServices, LanguagesInTheStoresOrderOrNoneWhenOneIsUnreadable) {
    // Cleared so that only the two languages written here are read.
    clearCollection(u"languages"_s);
    write(u"languages/yo"_s, {{u"name"_s, u"Yorùbá"_s}, {u"languageCode"_s, u"yo"_s}, {u"isAfrican"_s, true}});
    write(u"languages/en"_s, {{u"name"_s, u"English"_s}, {u"languageCode"_s, u"en"_s}, {u"isGlobal"_s, true}});
    const QList<LanguageModel> languages = await(GlobalService::getLanguages());
    ASSERT_EQ(languages.size(), 2);
    // "en" comes first although it was written after "yo", so the list follows the store's order
    // by document id, not the order of writing.
    EXPECT_EQ(languages[0].id, u"en"_s);
    EXPECT_EQ(languages[0].name, u"English"_s);
    EXPECT_TRUE(languages[0].isGlobal);
    EXPECT_EQ(languages[1].id, u"yo"_s);
    EXPECT_TRUE(languages[1].isAfrican);

    write(u"languages/xx"_s, {{u"isAfrican"_s, u"yes"_s}});  // a text where a flag belongs
    // One unreadable document empties the whole result; it is not just skipped.
    EXPECT_TRUE(await(GlobalService::getLanguages()).isEmpty());
}

TEST_F(PlatformServices, TheSeededLanguagesAreRead) {
    // Relies on the languages the fixture's backend is seeded with.
    EXPECT_FALSE(await(GlobalService::getLanguages()).isEmpty());
}

// ---- Analytics ----------------------------------------------------------------------------------------

TEST_F(PlatformServices, EventsAreSentAndLoggedAndFailuresSwallowed) {
    // Created before the calls so that their log lines are captured.
    LogCapture log;
    await(AnalyticsService::logEvent(u"image_template_selected"_s, QVariantMap{{u"styleName"_s, u"Ink"_s}}));
    await(AnalyticsService::logLogin(u"anonymous"_s));
    await(AnalyticsService::logSignUp(u"email_password"_s));
    await(PresenceService::logEvent(u"create_thread"_s, {{u"threadId"_s, u"t1"_s}, {u"userId"_s, u"u1"_s}}));
    EXPECT_TRUE(log.has(u"[Analytics] Event Logged: image_template_selected with params: {styleName: Ink}"_s));
    EXPECT_TRUE(log.has(u"[Analytics] Login Logged via: anonymous"_s));
    EXPECT_TRUE(log.has(u"[Analytics] SignUp Logged via: email_password"_s));
    EXPECT_TRUE(log.has(u"Analytics: Logged event create_thread with {threadId: t1, userId: u1}"_s));
    // All four calls reach the backend, including the event sent through PresenceService. Login
    // and sign-up are sent as "login" and "sign_up", each with a "method" parameter.
    const auto events = analyticsEvents();
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[1], (std::pair{u"login"_s, QVariantMap{{u"method"_s, u"anonymous"_s}}}));
    EXPECT_EQ(events[2], (std::pair{u"sign_up"_s, QVariantMap{{u"method"_s, u"email_password"_s}}}));

    // The analytics service refuses a malformed event name; nothing reaches the caller.
    await(AnalyticsService::logEvent(u"bad name!"_s));
    // Both calls return normally. await rethrows failures, as the upload test relies on, so
    // returning here shows the errors were logged and not passed on.
    await(PresenceService::logEvent(u"bad name!"_s, {}));
    // Only the prefix is checked, because the service's error text follows it.
    EXPECT_TRUE(log.hasPrefix(u"[Analytics] Error logging event bad name!: "_s));
    EXPECT_TRUE(log.hasPrefix(u"Analytics error: "_s));
}

// ---- Presence -----------------------------------------------------------------------------------------

TEST_F(PlatformServices, PresenceWritesNothingWithoutAUser) {
    // No one has signed in in this test, so there is no user to mark.
    await(PresenceService::setUserStatus(true));
    // tap() records the calls made over the bridge. Nothing may go to the realtime database
    // channels, and no "status" node may exist.
    for (const auto& call : tap().calls) EXPECT_FALSE(call.channel.startsWith(u"vornix/realtime_database"_s));
    EXPECT_FALSE(backend().database().get(u"status"_s).isValid());
}

TEST_F(PlatformServices, PresenceOnlineOfflineAndOfflineWhenTheConnectionEnds) {
    // Anonymous sign-in provides the uid under which the status node is written.
    const QString uid = await(AuthService::anonymousAuth()).user->uid;
    LogCapture log;
    await(PresenceService::setUserStatus(true));
    QVariantMap status = backend().database().get(u"status/"_s + uid).toMap();
    EXPECT_EQ(status.value(u"state"_s), u"online"_s);
    // Only the type of last_changed is checked; its value depends on the clock.
    EXPECT_TRUE(status.value(u"last_changed"_s).canConvert<qint64>());
    EXPECT_TRUE(log.has(u"Presence: User "_s + uid + u" marked online"_s));

    await(PresenceService::setUserStatus(false));
    EXPECT_EQ(backend().database().get(u"status/"_s + uid).toMap().value(u"state"_s), u"offline"_s);
    EXPECT_TRUE(log.has(u"Presence: User "_s + uid + u" marked offline"_s));

    await(PresenceService::setUserStatus(true));
    // The state is read with no wait right after the disconnect. That shows the offline value is
    // written by the disconnect itself, not by a later call from the service.
    backend().database().disconnect();  // the connection drops
    EXPECT_EQ(backend().database().get(u"status/"_s + uid).toMap().value(u"state"_s), u"offline"_s);
}

// The user is marked online when they sign in (no start of the program between), and again when the
// connection to the database opens anew (a server's, after it was lost): by then the offline write of
// the old connection has been made.
TEST_F(PlatformServices, PresenceIsMarkedOnlineAtSignInAndWhenTheConnectionOpensAnew) {
    // Holds the sink of the probe's event stream, so the test can report a new connection later.
    std::optional<engine::EventSink> connection;
    // Stands in for the realtime database's connected channel under its own registrar. When
    // something listens, the handler keeps the sink and at once reports the connection as open.
    engine::EventChannel(registrar(u"ConnectionProbe"_s)->messenger(),
                         QString::fromLatin1(plugins::realtime_database::kConnectedChannel))
        .setStreamHandler({[&](const QVariant&, const engine::EventSink& sink) -> std::optional<engine::StreamError> {
                               connection = sink;
                               sink.success(true);
                               return std::nullopt;
                           },
                           {}});
    // Created before sign-in and held for the rest of the test, so the online state below comes
    // from this mark reacting to sign-in, with no explicit setUserStatus call.
    const PresenceService::OnlineMark marking = PresenceService::markOnlineWhileConnected();
    const QString uid = await(AuthService::anonymousAuth()).user->uid;
    const auto state = [&] { return backend().database().get(u"status/"_s + uid).toMap().value(u"state"_s).toString(); };
    // Polled, because the online write follows sign-in asynchronously. A failure prints the state
    // that was last read.
    ASSERT_TRUE(spinUntil([&] { return state() == u"online"_s; })) << state().toStdString();
    backend().database().disconnect();  // the connection drops: its offline write is made
    ASSERT_EQ(state(), u"offline"_s);
    // The sink exists only if the mark listened on the connected channel.
    ASSERT_TRUE(connection.has_value());
    // Reporting true on the same stream again stands for a reopened connection, which must mark
    // the user online again.
    connection->success(true);  // and opens anew
    EXPECT_TRUE(spinUntil([&] { return state() == u"online"_s; }));
}

// ---- Uploads ------------------------------------------------------------------------------------------

TEST_F(PlatformServices, UploadAnswersADownloadUrlOfTheSameBytes) {
    // Uploads are allowed only under the signed-in user's own folder, so the uid is needed for the
    // paths.
    const QString uid = await(AuthService::anonymousAuth()).user->uid;
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // 40 KiB of 'v' plus "end" is 40963 bytes. The trailing marker makes a truncated download
    // differ from the original.
    const QByteArray bytes = QByteArray(40 * 1024, 'v') + "end";
    file.write(bytes);
    // Flushed so that the upload reads every byte from disk.
    file.flush();

    const QString url = await(StorageService::uploadFile(file.fileName(), u"users/%1/threads/t1/1_note.txt"_s.arg(uid)));
    QNetworkAccessManager network;
    // The reply is owned here. spinUntil runs the event loop so that the download can progress.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), bytes);

    // The task form reports progress up to the whole file.
    auto task = StorageService::uploadFileTask(file.fileName(), u"users/%1/copy.txt"_s.arg(uid));
    const auto done = await(task->result());
    // For this file, bytesTransferred must equal 40963, the size of the whole file.
    EXPECT_EQ(done.bytesTransferred, bytes.size());

    // Another user's folder is refused, and the refusal reaches the caller.
    EXPECT_THROW(await(StorageService::uploadFile(file.fileName(), u"users/someone-else/x.txt"_s)),
                 engine::PlatformException);
}

// ---- Permissions --------------------------------------------------------------------------------------

TEST_F(PlatformServices, MicrophoneQuestionThatFailsCountsAsPermitted) {
    LogCapture log;
    // No microphone bridge answers in this process.
    EXPECT_TRUE(await(AppPermissionService::requestMicrophone()));
    // The failure is logged under this prefix, followed by an error text that varies.
    EXPECT_TRUE(log.hasPrefix(u"AppPermissionService.requestMicrophone: "_s));
    // The speech request follows the same rule and also reports permission.
    EXPECT_TRUE(await(AppPermissionService::requestSpeech()));
}

// ---- Push messaging -----------------------------------------------------------------------------------

class PushMessaging : public PlatformServices {
protected:
    // The base SetUp runs first so the backend exists. The router's navigator is then placed in a
    // shown window, so banners have somewhere to appear; when no navigator is shown yet, the
    // banner is skipped.
    void SetUp() override {
        PlatformServices::SetUp();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router.rootNavigator());
        window.resize(900, 700);
        window.show();
        FCMService::setNavigation(&router, &key);
    }
    void TearDown() override {
        // Clears FCMService's pointers before teardown continues, so it keeps no pointer to the
        // fixture's router and key.
        FCMService::setNavigation(nullptr, nullptr);
        PlatformServices::TearDown();
    }
    static std::vector<kit::RouteNode> routes() {
        const auto page = [](const kit::RouteState&) { return new QLabel(); };
        return {kit::RouteNode::route(u"/"_s, page), kit::RouteNode::route(u"/app"_s, page),
                kit::RouteNode::route(u"/app/threads/:threadId"_s, page)};
    }
    QList<ForegroundNotificationBanner*> banners() const { return window.findChildren<ForegroundNotificationBanner*>(); }

    kit::NavigatorKey key;
    // Starts at /app, so a conversation opened from a message has a page beneath it. The key is
    // declared above it and is built first, so it is ready when the router takes its address.
    kit::Router router{routes(), u"/app"_s, &key};
    QWidget window;
    kit::Overlay overlay{&window};
};

TEST_F(PushMessaging, TokenAndTopicSubscriptions) {
    const auto token = await(FCMService::getToken());
    // getToken answers an optional value; it is asserted so the dereference below is valid.
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, backend().messaging().token());

    await(FCMService::subscribeTo(u"user-1"_s));
    await(FCMService::subscribeTo(u"user-2"_s));
    await(FCMService::unsubscribeFrom(u"user-1"_s));
    // Two subscriptions minus one leaves only "user-2" on the backend.
    EXPECT_EQ(backend().messaging().topics(), QStringList{u"user-2"_s});

    LogCapture log;
    // A topic with spaces and "!" is refused by the service. The call still returns, and the
    // refusal shows only in the log.
    await(FCMService::subscribeTo(u"not a topic!"_s));  // refused by the service, logged, not thrown
    EXPECT_TRUE(log.hasPrefix(u"FCMService.subscribeTo error: "_s));
}

TEST_F(PushMessaging, ArrivingMessagesShowABannerUnlessTheirConversationIsOnScreen) {
    await(FCMService::initialize());
    // A second initialize must not add a second listener; the single banner at the end depends on
    // that.
    await(FCMService::initialize());  // listens once
    EXPECT_EQ(backend().messaging().authorizationStatus(), u"authorized"_s);
    await(FCMService::subscribeTo(u"user-1"_s));

    // t12 is on screen, so its message must not raise a banner. spin(100) gives the message time
    // to arrive before its absence is checked.
    router.go(u"/app/threads/t12"_s);
    backend().messaging().send(u"/topics/user-1"_s, {{u"threadId"_s, u"t12"_s}}, {{u"title"_s, u"Answer"_s}});
    spin(100);
    EXPECT_TRUE(banners().isEmpty());

    backend().messaging().send(u"/topics/user-1"_s, {{u"threadId"_s, u"t1"_s}, {u"chatId"_s, u"c1"_s}},
                               {{u"title"_s, u"Answer"_s}, {u"body"_s, u"Ready"_s}});
    // t1 is not on screen, so a banner appears once the message has been delivered.
    ASSERT_TRUE(spinUntil([&] { return !banners().isEmpty(); }));
    EXPECT_EQ(banners().size(), 1);
}

TEST_F(PushMessaging, TappedAndLaunchingNotificationsOpenTheirConversation) {
    // A manual clock, so the cold-start delay passes only when the test advances it.
    kit::ScopedManualClock clock;
    // With the presenter inactive, messages are handed to presenter().shown instead of becoming
    // banners.
    presenter().active = false;  // in the background: messages become desktop notifications
    const QString token = backend().messaging().token();
    const QVariantMap launching =
        backend().messaging().send(token, {{u"threadId"_s, u"t7"_s}, {u"chatId"_s, u"c3"_s}}, {{u"title"_s, u"Hi"_s}});
    // Relaunches messaging with the open-message option joined to the sent message's id, as a
    // launch from that notification would be.
    relaunchMessaging({QString::fromLatin1(plugins::messaging::kOpenMessageOption) + launching.value(u"messageId"_s).toString()});

    router.go(u"/"_s);  // the start page
    await(FCMService::initialize());
    clock.advance(FCMService::kColdStartDelayMs);
    spin(50);
    // After the full delay the start page is still showing, so the conversation is not opened over
    // it.
    EXPECT_EQ(router.location(), u"/"_s);  // waits for the start page to move on
    // Once the start page hands over to /app, the launching message opens t7 at c3.
    router.go(u"/app"_s);
    ASSERT_TRUE(spinUntil([&] { return router.location() == u"/app/threads/t7?targetChatId=c3"_s; }));

    router.go(u"/app"_s);
    // Counted first, because the launching message may already be in the shown list.
    const qsizetype before = presenter().shown.size();
    backend().messaging().send(token, {{u"threadId"_s, u"t9"_s}}, {{u"title"_s, u"Later"_s}});
    ASSERT_TRUE(spinUntil([&] { return presenter().shown.size() > before; })) << before;
    // Calling the entry's click callback stands in for the user clicking the desktop notification.
    presenter().shown.last().onClicked();
    // The message carries no chatId, so targetChatId is empty. Since the message was presented on
    // the desktop, no banner appears either.
    ASSERT_TRUE(spinUntil([&] { return router.location() == u"/app/threads/t9?targetChatId="_s; }));
    EXPECT_TRUE(banners().isEmpty());
}

}  // namespace
