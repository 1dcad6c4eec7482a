// The conversation screen on the application's real services: the gateway, the sign-in state and the
// profile over the App-side clients, which talk over the real channels to the embedded backend (its
// document store with access rules, the streamed answer function with the offline responder, storage).
#include "app/providers/firebase_auth_state_source.h"
#include "app/providers/firestore_user_doc_source.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/supported_locales.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "app/providers/providers.h"
#include "app/routes/app_router.h"
#include "app/services/toast_service.h"
#include "backend/auth/auth_service.h"
#include "backend/functions/answer_review.h"
#include "backend/messaging/messaging_service.h"
#include "backend/functions/functions_service.h"
#include "components/chat/attachment_tile.h"
#include "components/chat/cards/answer_cards.h"
#include "components/chat/cards/sensitive_review_card.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/feedback_modal.h"
#include "components/chat/image_preview_card.h"
#include "kit/widgets/cached_network_image.h"
#include "components/chat/report_issue_modal.h"
#include "components/chat/video_preview_card.h"
#include "components/chat/parsed_content_view.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/custom_chat_box.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "kit/router/router.h"
#include "kit/state/provider_container.h"
#include "kit/widgets/text_controller.h"
#include "pages/chat/chat_message_list.h"
#include "pages/chat/consent_dialog.h"
#include "pages/chat/service_conversation_gateway.h"
#include "pages/chat/thread_details.h"
#include "pages/chat/thread_details_state.h"
#include "plugins/auth/client/firebase_auth.h"
#include "plugins/video_player/client/video_player_client.h"
#include "plugins/video_player/host/video_player_plugin.h"
#include "plugins/video_player/protocol.h"
#include "services/auth_service.h"
#include "services/chat_service.h"
#include "services/storage_service.h"
#include "services/storage_chat_uploader.h"
#include "utils/app_links.h"
#include "tests/app/core/app_test_support.h"
#include "tests/app/services/service_fixture.h"
#include "tests/support/await.h"
#include "tests/support/counting_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScrollArea>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using docstore::AuthContext;
using docstore::Write;

namespace {

class ThreadOnServices : public app_test::ServiceFixture {
protected:
    template <typename T>
    T wait(QCoro::Task<T>&& task) {
        return test_support::await(std::move(task));
    }
    void wait(QCoro::Task<>&& task) { test_support::await(std::move(task)); }

    void SetUp() override {
        ServiceFixture::SetUp();
        backend::functions::FunctionsService::setOfflineChunkDelayMs(0);
        testsupport::loadResources();
        setAuthStateSource(&authState);
        setUserDocSource(&userDoc);
        ServiceConversationGateway::install();
        StorageChatUploader::install();
        container = std::make_unique<kit::ProviderContainer>();
        scope = std::make_unique<kit::ProviderScope>(container.get());
        root = std::make_unique<testsupport::RootView>(QSize(1000, 800));
        new QVBoxLayout(root.get());
        root->layout()->setContentsMargins(0, 0, 0, 0);
        auth = &AuthService::auth();
    }
    void TearDown() override {
        delete page;
        shownRouter.reset();
        root.reset();
        scope.reset();
        container.reset();
        setConversationGateway(nullptr);
        setChatUploader(nullptr);
        setAuthStateSource(nullptr);
        setUserDocSource(nullptr);
        ServiceFixture::TearDown();
    }

    docstore::DocumentStore& store() { return backend().documentStore(); }
    void put(const QString& path, const QVariantMap& data) { store().commit(AuthContext::admin(), {Write::set(path, data)}); }
    QVariantMap doc(const QString& path) { return store().get(AuthContext::admin(), path).data; }

    // A guest signed in, with consent given, owning a new thread; answers the uid.
    QString guestWithThread() {
        const QString uid = wait(auth->signInAnonymously()).user->uid;
        put(u"users/"_s + uid, {{u"allowConsent"_s, true}});
        threadId = wait(ChatService::createThread(uid, u"Plan a trip"_s));
        return uid;
    }
    // A home route and the conversation route, shown in the root as the program shows its pages.
    kit::Router& showThreadRoutes() {
        std::vector<kit::RouteNode> routes;
        routes.push_back(kit::RouteNode::route(u"/"_s, [](const kit::RouteState&) { return new QWidget; }));
        routes.push_back(kit::RouteNode::route(u"/app/threads/:threadId"_s, [](const kit::RouteState& s) {
            return new ThreadDetails(ThreadRouteArgs::fromState(s));
        }));
        shownRouter = std::make_unique<kit::Router>(std::move(routes));
        root->layout()->addWidget(shownRouter->rootNavigator());
        root->show();
        return *shownRouter;
    }
    void open(const QString& id) {
        ThreadRouteArgs args;
        args.threadId = id;
        page = new ThreadDetails(args, root.get());
        root->layout()->addWidget(page);
        root->show();
        ASSERT_TRUE(spinUntil([&] { return !page->state()->owner().isEmpty(); }));
    }
    void send(const QString& text) {
        QTest::keyClicks(page->composer()->textField(), text);
        QTest::keyClick(page->composer()->textField(), Qt::Key_Return);
    }
    bool hasDoc(const QString& key, const QVariant& value) const {
        for (const auto& d : page->state()->documents())
            if (d.value(key) == value) return true;
        return false;
    }
    QString toast() const {
        QWidget* t = ToastService::currentToast();
        return t ? t->accessibleName() : QString();
    }
    // Asks a new thread for a video; the answer's card on screen once its clip is ready (the live
    // answer's goes when the stored answer takes its place), or null.
    QPointer<VideoPreviewCard> askForAVideo() {
        plugins::video_player::VideoPlayerPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(plugins::video_player::kRegistrarName)));
        guestWithThread();
        wait(StorageService::learnDownloadUrlPrefix());  // as the program does at start
        open(threadId);
        send(u"Create a video of dancers at a festival"_s);
        QPointer<VideoPreviewCard> card;
        (void)spinUntil([&] {   // the caller checks what it got
            for (auto* c : page->findChildren<VideoPreviewCard*>())
                if (c->isVisible() && c->isInitialized()) card = c;
            return !card.isNull();
        });
        return card;
    }
    ChatBubble* bubbleOf(const QString& id) const { return qobject_cast<ChatBubble*>(page->list()->shownWidget(id)); }
    // The id of the stored answer (the first message not sent by uid).
    QString answerId(const QString& uid) const {
        for (const auto& d : page->state()->documents())
            if (d.value(u"sender"_s).toString() != uid) return d.value(u"id"_s).toString();
        return {};
    }

    FirebaseAuthStateSource authState;
    FirestoreUserDocSource userDoc;
    std::unique_ptr<kit::ProviderContainer> container;
    std::unique_ptr<kit::ProviderScope> scope;
    std::unique_ptr<testsupport::RootView> root;
    std::unique_ptr<kit::Router> shownRouter;
    ThreadDetails* page = nullptr;
    plugins::auth::FirebaseAuth* auth = nullptr;
    QString threadId;
};

TEST_F(ThreadOnServices, SendStreamsTheAnswerAndTheStoredOneTakesOver) {
    const QString uid = guestWithThread();
    open(threadId);
    send(u"Hello there, plan a trip to Accra"_s);
    EXPECT_TRUE(page->state()->isSending());

    // The backend stores the user's message; the live query shows it.
    ASSERT_TRUE(spinUntil([&] { return hasDoc(u"text"_s, u"Hello there, plan a trip to Accra"_s); }));
    // The answer streams and the sending state ends. (The live answer's typing is the live-answer
    // tests' concern: the offline responder answers so fast that the stored answer can take over
    // before the typewriter has shown a character.)
    ASSERT_TRUE(spinUntil([&] { return !page->state()->isSending(); }));
    // The stored answer replaced the live one.
    const QString answer = answerId(uid);
    ASSERT_FALSE(answer.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) != nullptr; }));
    EXPECT_FALSE(bubbleOf(answer)->input().isUser);
    EXPECT_FALSE(bubbleOf(answer)->input().text.isEmpty());
    EXPECT_EQ(page->list()->shownWidget(QString::fromLatin1("\x01live")), nullptr);
    EXPECT_EQ(page->state()->documents().size(), 2);

    // What went over the wire: the streamed call with the message payload, no session, intent null.
    QList<QVariantMap> streamed;
    for (const auto& call : tap().calls)
        if (call.method == u"stream"_s && call.arguments.toMap().value(u"name"_s) == u"chatWithAI"_s)
            streamed.append(call.arguments.toMap().value(u"data"_s).toMap());
    ASSERT_EQ(streamed.size(), 1);
    EXPECT_EQ(streamed[0].keys(), (QStringList{u"authorId"_s, u"files"_s, u"intent"_s, u"text"_s, u"threadId"_s}));
    EXPECT_EQ(streamed[0].value(u"authorId"_s).toString(), uid) << "the call names the thread's owner";
    EXPECT_TRUE(streamed[0].value(u"intent"_s).isNull());
    EXPECT_EQ(streamed[0].value(u"files"_s).toList(), QVariantList());
    EXPECT_EQ(streamed[0].value(u"threadId"_s).toString(), threadId);
}

TEST_F(ThreadOnServices, WithNobodySignedInThePageSignsInAGuestWhoConsentsAndSends) {
    const QString id = u"guestThread"_s;
    open(id);
    const QString uid = page->state()->owner();
    ASSERT_EQ(auth->currentUser()->uid, uid);
    EXPECT_TRUE(auth->currentUser()->isAnonymous);
    put(u"users/%1/threads/%2"_s.arg(uid, id), {{u"id"_s, id}, {u"userId"_s, uid}, {u"title"_s, u"Mine"_s},
                                               {u"members"_s, QVariantList{uid}}, {u"isIncognito"_s, false}});
    send(u"hello"_s);
    // A new guest has not consented yet: the dialog asks, and accepting stores the consent.
    ASSERT_TRUE(spinUntil([&] { return root->findChild<ConsentCard*>() != nullptr; }));
    QTest::mouseClick(root->findChild<ConsentCard*>()->acceptButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2 && !page->state()->isSending(); }))
        << toast().toStdString();
    EXPECT_EQ(doc(u"users/"_s + uid).value(u"allowConsent"_s), QVariant(true));
}

// A link hands the conversation a prompt and a picture: they wait in the composer, nothing is sent
// until the user sends it. The picture's outside address (here a local service that counts who
// calls it) is a plain link chip there: nothing is fetched from it as the link arrives.
TEST_F(ThreadOnServices, ALinksPromptAndPictureFillTheComposerAndSendOnlyWhenTheUserDoes) {
    guestWithThread();
    wait(StorageService::learnDownloadUrlPrefix());  // as the program does at start
    test_support::CountingServer tracker;
    ASSERT_TRUE(tracker.isListening());
    const QString picture = tracker.url(u"/pics/beach.png"_s);
    const QString link = u"vornix://threads/"_s + threadId + u"?initialPrompt=Plan%20my%20week&mediaUrl="_s +
                         QString::fromLatin1(QUrl::toPercentEncoding(picture));
    kit::Router& router = showThreadRoutes();
    router.go(locationForLink(QUrl(link), u"vornix.app"_s));
    ASSERT_TRUE(spinUntil([&] { return root->findChild<ThreadDetails*>() != nullptr; }));
    auto* shown = root->findChild<ThreadDetails*>();
    ASSERT_TRUE(spinUntil([&] { return !shown->state()->owner().isEmpty(); }));
    spin(200);

    EXPECT_EQ(shown->state()->controller()->text(), u"Plan my week"_s);
    const auto& pending = shown->composer()->attachments();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().url, picture);
    EXPECT_EQ(pending.first().name, u"beach.png"_s);
    EXPECT_FALSE(shown->state()->isSending());
    EXPECT_TRUE(shown->state()->documents().isEmpty()) << "a link never sends by itself";
    auto* tile = shown->composer()->findChild<AttachmentTile*>();
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->isLinkChip());
    EXPECT_EQ(tile->findChild<kit::CachedNetworkImage*>(), nullptr);
    test_support::spinFor(300);
    EXPECT_EQ(tracker.calls(), 0) << "the link's outside picture was fetched as it arrived";

    QTest::keyClick(shown->composer()->textField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return shown->state()->documents().size() == 2 && !shown->state()->isSending(); }));
    QList<QVariantMap> streamed;
    for (const auto& call : tap().calls)
        if (call.method == u"stream"_s && call.arguments.toMap().value(u"name"_s) == u"chatWithAI"_s)
            streamed.append(call.arguments.toMap().value(u"data"_s).toMap());
    ASSERT_EQ(streamed.size(), 1);
    EXPECT_EQ(streamed[0].value(u"text"_s).toString(), u"Plan my week"_s);
    const QVariantList files = streamed[0].value(u"files"_s).toList();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toMap().value(u"url"_s).toString(), picture);
    delete router.rootNavigator();
}

// A conversation started on the home page opens with its first message in its location; a new
// interface language makes every page again, and the conversation made again does not send it again.
TEST_F(ThreadOnServices, ALanguageSwitchInAConversationStartedAtHomeSendsNothingAgain) {
    const QString uid = guestWithThread();
    kit::Router router(appRoutes(), u"/app"_s);
    root->layout()->addWidget(router.rootNavigator());
    root->show();
    DashboardHome* home = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (home = root->findChild<DashboardHome*>()) != nullptr; }));
    const QString first = u"Plan a trip to Accra"_s;
    home->controller().setText(first);
    home->composer()->handleSend();
    ThreadDetails* shown = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (shown = root->findChild<ThreadDetails*>()) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return shown->state()->documents().size() == 2 && !shown->state()->isSending(); }))
        << toast().toStdString();
    const QString location = router.location();
    EXPECT_FALSE(location.contains(u"initialPrompt"_s)) << location.toStdString();
    const auto streamedCalls = [&] {
        int n = 0;
        for (const auto& call : tap().calls)
            n += call.method == u"stream"_s && call.arguments.toMap().value(u"name"_s) == u"chatWithAI"_s;
        return n;
    };
    ASSERT_EQ(streamedCalls(), 1);
    const QString chats = u"users/%1/threads/%2/chats"_s;
    const QString thread = location.section(u'/', 3, 3).section(u'?', 0, 0);
    ASSERT_EQ(documentIds(chats.arg(uid, thread)).size(), 2);

    // Two switches of the interface language, each making every page again.
    for (const char* code : {"fr", "de"}) {
        SCOPED_TRACE(code);
        QPointer<ThreadDetails> before = shown;
        appLocaleProvider().setLocaleFromCode(QString::fromLatin1(code));
        LocalizationScope::instance().install(AppLocalizations::delegate.load(resolveLocale(appLocaleProvider().state())));
        router.remake();
        ASSERT_TRUE(spinUntil([&] { return before.isNull(); }));
        ASSERT_TRUE(spinUntil([&] { return (shown = root->findChild<ThreadDetails*>()) != nullptr; }));
        ASSERT_TRUE(spinUntil([&] { return shown->state()->documents().size() == 2 && !shown->state()->title().isEmpty(); }));
        spin(300);
        EXPECT_FALSE(shown->state()->isSending());
        EXPECT_EQ(streamedCalls(), 1);
        EXPECT_EQ(documentIds(chats.arg(uid, thread)).size(), 2);
    }
    LocalizationScope::instance().install(AppLocalizations::delegate.load(resolveLocale(parseLocaleFromCode(u"en"_s))));
    delete router.rootNavigator();
}

TEST_F(ThreadOnServices, AFailedCallReportsAndGivesTheTextBack) {
    const QString uid = guestWithThread();
    open(threadId);
    ASSERT_TRUE(spinUntil([&] { return !page->state()->title().isEmpty(); }));
    // Deleted elsewhere while open: the backend finds no such thread of this user.
    store().commit(AuthContext::admin(), {Write::remove(u"users/%1/threads/%2"_s.arg(uid, threadId))});
    send(u"Where did it go?"_s);
    ASSERT_TRUE(spinUntil([&] { return !page->state()->isSending(); }));
    EXPECT_TRUE(toast().contains(u"Failed to send message"_s, Qt::CaseInsensitive)) << toast().toStdString();
    EXPECT_EQ(page->state()->controller()->text(), u"Where did it go?"_s);
}

// Asked for a video, the offline responder answers with the sample video kept in the embedded
// storage: the answer's card loads it from the storage's download server (the UI thread once waited
// for that server, which answered on the UI thread, for good). Its frames are the video room's test.
TEST_F(ThreadOnServices, AVideoAnswerPlaysFromTheEmbeddedStorage) {
    QPointer<VideoPreviewCard> card = askForAVideo();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->activeUrl().startsWith(u"http://127.0.0.1:"_s)) << card->activeUrl().toStdString();
    EXPECT_GT(card->controller()->duration(), 0);
}

// The video answer is measured again when its clip is ready (its card grows from the loading height to
// the clip's shape) and when the window's width changes (the card follows 65 % of it): the card, the
// text under it and the actions stay inside the bubble, and the bubble inside the list.
TEST_F(ThreadOnServices, AVideoAnswerFollowsItsClipAndTheWindowsWidth) {
    root->resize(600, 800);
    QPointer<VideoPreviewCard> card = askForAVideo();
    ASSERT_TRUE(card);
    ASSERT_TRUE(spinUntil([&] { return !page->state()->isSending(); }));
    auto fits = [&](int windowWidth) {
        SCOPED_TRACE(windowWidth);
        spin(100);   // the requests for a new layout go round the event loop
        ASSERT_TRUE(card && card->isVisible());
        ChatBubble* bubble = nullptr;
        for (QWidget* up = card->parentWidget(); up && !bubble; up = up->parentWidget()) bubble = qobject_cast<ChatBubble*>(up);
        ASSERT_TRUE(bubble);
        const double aspect = card->controller()->aspectRatio();
        ASSERT_GT(aspect, 0);
        // The card: 65 % of the window, or its column when that is narrower, the clip at its own shape.
        const QWidget* video = card->findChild<QWidget*>(u"video"_s);
        EXPECT_EQ(card->width(), qMin(int(windowWidth * 0.65), card->parentWidget()->width()));
        EXPECT_NEAR(video->height(), card->width() / aspect, 1.0);
        EXPECT_GE(card->height(), video->geometry().bottom() + 1);
        // Nothing of the answer sticks out of the bubble, nor the bubble out of the list.
        EXPECT_EQ(testsupport::widgetsOutside(bubble), QStringList());
        EXPECT_EQ(bubble->height(), bubble->heightForWidth(bubble->width()));
        const QRect onList(bubble->mapTo(page->list(), QPoint(0, 0)), bubble->size());
        EXPECT_GE(onList.left(), 0);
        EXPECT_LE(onList.right(), page->list()->width());
        // The text under the video starts below it.
        const int below = card->mapTo(bubble, QPoint(0, card->height())).y();
        if (bubble->content() && bubble->content()->isVisible()) {
            EXPECT_GE(bubble->content()->mapTo(bubble, QPoint(0, 0)).y(), below);
        }
        if (bubble->actionRow()) {
            EXPECT_GE(bubble->actionRow()->mapTo(bubble, QPoint(0, 0)).y(), below);
        }
    };
    fits(600);
    root->resize(1024, 800);
    fits(1024);
    root->resize(600, 800);
    fits(600);
}

// A conversation link that does not resolve (a malformed or overlong id, another user's private
// thread) shows the plain "not valid" text, never the store's message with user ids and store paths.
TEST_F(ThreadOnServices, ALinkThatDoesNotResolveSaysItIsNotValid) {
    const QString me = guestWithThread();
    put(u"users/other/threads/secret"_s, {{u"id"_s, u"secret"_s}, {u"userId"_s, u"other"_s}, {u"title"_s, u"Private"_s},
                                          {u"members"_s, QVariantList{u"other"_s}}, {u"isPublic"_s, false}});
    const struct {
        const char* name;
        QString threadId;
        QString authorId;
    } cases[] = {
        {"overlong id", QString(7000, u'x'), u"other"_s},
        {"reserved id", u"__x__"_s, me},
        {"another user's private thread", u"secret"_s, u"other"_s},
        {"a thread that does not exist", u"nosuch"_s, me},
        {"an id with a slash, which would address another place", u"a/chats/b"_s, me},
        {"an owner id with a slash", threadId, u"x/threads"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadRouteArgs args;
        args.threadId = c.threadId;
        args.authorId = c.authorId;
        page = new ThreadDetails(args, root.get());
        root->layout()->addWidget(page);
        root->show();
        auto* shown = page->findChild<QLabel*>(u"threadError"_s);
        ASSERT_TRUE(shown);
        ASSERT_TRUE(spinUntil([&] { return shown->isVisible() && !shown->text().isEmpty(); }));
        EXPECT_EQ(shown->text(), u"This link is not valid."_s);
        for (const QString& internal : {me, u"users/"_s, u"other"_s}) EXPECT_FALSE(shown->text().contains(internal));
        // Nothing invites typing into a conversation that is not there.
        EXPECT_FALSE(page->composer()->isVisibleTo(page));
        delete page;
        page = nullptr;
    }
}

// The same through the links themselves: a thread that does not exist, and an id with an encoded "/".
TEST_F(ThreadOnServices, LinksToConversationsThatCannotBeShownSayTheLinkIsNotValid) {
    const QString me = guestWithThread();
    kit::Router& router = showThreadRoutes();
    for (const QString& link : {u"vornix://app/threads/nosuch?initialPrompt=Hello%20there"_s, u"vornix://threads/a%2Fchats%2Fb"_s}) {
        SCOPED_TRACE(link.toStdString());
        router.go(u"/"_s);
        router.go(locationForLink(QUrl(link), u"vornix.app"_s));
        ThreadDetails* shown = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (shown = root->findChild<ThreadDetails*>()) != nullptr; }));
        auto* label = shown->findChild<QLabel*>(u"threadError"_s);
        ASSERT_TRUE(spinUntil([&] { return label->isVisible(); }));
        EXPECT_EQ(label->text(), u"This link is not valid."_s);
        EXPECT_FALSE(shown->composer()->isVisibleTo(shown));
    }
    spin(100);
    for (const auto& call : tap().calls) EXPECT_NE(call.method, u"stream"_s) << "nothing is sent";
    EXPECT_TRUE(documentIds(u"users/%1/threads/a/chats"_s.arg(me)).isEmpty());
    delete router.rootNavigator();
}

// A reader of a conversation shared by link is offered only what the rules let a reader do: no like or
// dislike (a mark would be refused); and a refusal's text reaches people without the store's code.
TEST_F(ThreadOnServices, AReaderOfASharedConversationIsNotOfferedFeedback) {
    const QString owner = guestWithThread();
    open(threadId);
    send(u"Who are you?"_s);
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2 && !page->state()->isSending(); }));
    const QString answer = answerId(owner);
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->findAction(u"like"_s); }));
    store().commit(AuthContext::admin(), {Write::update(u"users/%1/threads/%2"_s.arg(owner, threadId),
                                                        {{u"isPublic"_s, true}, {u"permission"_s, u"public"_s}})});
    delete page;
    page = nullptr;

    wait(auth->signOut());
    const QString reader = wait(auth->signInAnonymously()).user->uid;
    ASSERT_TRUE(spinUntil([&] {
        const auto& s = authStateProvider().value();
        return s.hasValue() && s.value() && s.value()->uid == reader;
    }));
    ThreadRouteArgs args;
    args.threadId = threadId;
    args.authorId = owner;
    page = new ThreadDetails(args, root.get());
    root->layout()->addWidget(page);
    root->show();
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2; }));
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->findAction(u"copy"_s); }));
    EXPECT_EQ(bubbleOf(answer)->findAction(u"like"_s), nullptr);
    EXPECT_EQ(bubbleOf(answer)->findAction(u"dislike"_s), nullptr);

    // What a refused mark would have said.
    QString refusal;
    try {
        wait(ChatService::toggleLike(answer, true, threadId, reader, std::nullopt, owner));
    } catch (...) {
        refusal = kit::Error::current().text();
    }
    EXPECT_EQ(refusal, u"Missing or insufficient permissions."_s);
}

TEST_F(ThreadOnServices, LikeAndRegenerateWriteTheStoredAnswer) {
    const QString uid = guestWithThread();
    open(threadId);
    send(u"Who are you?"_s);
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2 && !page->state()->isSending(); }));
    const QString answer = answerId(uid);
    const QString path = u"users/%1/threads/%2/chats/%3"_s.arg(uid, threadId, answer);
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->findAction(u"like"_s); }));

    QTest::mouseClick(qobject_cast<QAbstractButton*>(bubbleOf(answer)->findAction(u"like"_s)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return doc(path).value(u"likedBy"_s).toList() == QVariantList{uid}; }));

    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->findAction(u"regenerate"_s); }));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(bubbleOf(answer)->findAction(u"regenerate"_s)), Qt::LeftButton);
    // The prompt is the user's message before the answer; the reset drops the like at once.
    ASSERT_TRUE(spinUntil([&] { return doc(path).value(u"timesRegenerated"_s).toLongLong() == 1; }));
    EXPECT_FALSE(doc(path).contains(u"likedBy"_s));
    const QString identity = ChatService::getAfrocentricResponse(u"Who are you?"_s);
    ASSERT_TRUE(spinUntil([&] {
        const QVariantMap m = doc(path);
        return m.value(u"status"_s) == u"completed"_s && m.value(u"text"_s) == identity;
    }));
    // The screen follows the document.
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->input().text == identity; }));
}

// Keyless, the offline responder answers each kind of file request with a sample in its fence: each
// shows as its card. A tagged dislike through the feedback dialog lands on the stored answer, and the
// bubble's rebuild for it keeps the card.
TEST_F(ThreadOnServices, OfflineSamplesShowAsCardsAndADislikeKeepsTheCard) {
    answer_cards::registerCards();
    const QString uid = guestWithThread();
    open(threadId);
    const struct {
        const char* prompt;
        const char* card;
    } cases[] = {
        {"Make a slide deck about rain", "SlideDeckCard"},
        {"Put the costs in a spreadsheet", "ExcelDocumentCard"},
        {"Write a word document for the team", "WordDocumentCard"},
        {"Give me a pdf about soil", "PDFDocumentCard"},
        {"Draft an email to Ana", "EmailCard"},
        {"Write python code that adds two numbers", "CodeBlockCard"},
    };
    QPointer<QWidget> card;
    QString answer;
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        send(QString::fromLatin1(c.prompt));
        ++sent;
        ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2 * sent && !page->state()->isSending(); }));
        // The newest answer: the stored one whose user message is this prompt.
        answer.clear();
        for (const auto& d : page->state()->documents())
            if (d.value(u"sender"_s).toString() != uid && !d.value(u"text"_s).toString().isEmpty() && answer.isEmpty()) {
                const QString id = d.value(u"id"_s).toString();
                if (bubbleOf(id) && bubbleOf(id)->content()) {
                    for (auto* w : bubbleOf(id)->content()->findChildren<QWidget*>())
                        if (w->inherits(c.card)) answer = id;
                }
            }
        ASSERT_FALSE(answer.isEmpty()) << "no " << c.card << " on screen";
        for (auto* w : bubbleOf(answer)->content()->findChildren<QWidget*>())
            if (w->inherits(c.card)) card = w;
    }

    ASSERT_TRUE(card);
    const QString path = u"users/%1/threads/%2/chats/%3"_s.arg(uid, threadId, answer);
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer)->findAction(u"dislike"_s) != nullptr; }));
    QPointer<ChatBubble> bubbleBefore = bubbleOf(answer);
    QPointer<QWidget> contentBefore = bubbleOf(answer)->content();
    qobject_cast<QAbstractButton*>(bubbleOf(answer)->findAction(u"dislike"_s))->click();  // scrolled out of sight
    FeedbackModal* modal = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (modal = root->findChild<FeedbackModal*>()) != nullptr; }));
    auto* tags = modal->findChild<QComboBox*>(u"issueTag"_s);
    ASSERT_TRUE(tags);
    tags->setCurrentIndex(tags->findData(u"inaccurate"_s));
    modal->findChild<QAbstractButton*>(u"submitFeedback"_s)->click();
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer)->input().message.disLikedBy.value_or(QStringList()) == QStringList{uid}; }));
    EXPECT_EQ(doc(path).value(u"feedback"_s).toMap().value(uid).toMap().value(u"tags"_s).toList(), QVariantList{u"inaccurate"_s});
    EXPECT_TRUE(card) << "the dislike rebuilt the card";
    EXPECT_EQ(bubbleBefore.data(), bubbleOf(answer)) << "the bubble was made anew";
    EXPECT_EQ(contentBefore.data(), bubbleOf(answer)->content()) << "the text view was made anew";
}

// A report from the answer's menu is stored by the backend; a stranger's report of the same answer
// is refused, and the dialog says so in the red bar.
TEST_F(ThreadOnServices, AReportIsStoredAndAStrangersIsRefusedWithTheRedBar) {
    answer_cards::registerCards();
    const QString uid = guestWithThread();
    open(threadId);
    send(u"Who are you?"_s);
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2 && !page->state()->isSending(); }));
    const QString answer = answerId(uid);
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->findAction(u"more"_s); }));
    const Chat message = bubbleOf(answer)->input().message;

    int formHeight = 0;   // the dialog's height while it shows the form
    auto dialogArea = [](ReportIssueModal* modal) {
        QWidget* viewport = modal->parentWidget();
        return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    };
    auto report = [&](QWidget* context) -> ReportIssueModal* {
        ReportIssueModal* modal = nullptr;
        if (!spinUntil([&] { return (modal = context->window()->findChild<ReportIssueModal*>()) != nullptr; })) return nullptr;
        modal->findChild<QAbstractButton*>(u"no"_s)->click();
        modal->findChild<QAbstractButton*>(u"copyright"_s)->click();
        auto* submit = modal->findChild<QAbstractButton*>(u"submitReport"_s);
        EXPECT_TRUE(submit->isEnabled());
        if (QScrollArea* area = dialogArea(modal)) formHeight = area->height();
        submit->click();
        return modal;
    };

    // From the menu, as the owner.
    ASSERT_TRUE(chooseFromMenu(qobject_cast<QAbstractButton*>(bubbleOf(answer)->findAction(u"more"_s)), u"report_issue"_s));
    QPointer<ReportIssueModal> sentReport = report(root.get());
    ASSERT_TRUE(sentReport);
    // The success view: the dialog closes round its badge and line instead of keeping the form's height.
    ASSERT_TRUE(spinUntil([&] { return !sentReport || sentReport->isSubmitted(); }));
    ASSERT_TRUE(sentReport) << "closed before the success view could be seen";
    QPointer<QScrollArea> area = dialogArea(sentReport);
    ASSERT_TRUE(area);
    EXPECT_GT(formHeight, 300);
    EXPECT_TRUE(spinUntil([&] { return !area || area->height() <= area->heightForWidth(area->width()) + 1; }));
    if (area) {
        EXPECT_LT(area->height(), formHeight / 2);
    }
    QVariantMap stored;
    ASSERT_TRUE(spinUntil([&] {
        for (const QString& id : documentIds(u"reports"_s))
            if (doc(u"reports/"_s + id).value(u"chatId"_s) == answer) stored = doc(u"reports/"_s + id);
        return !stored.isEmpty();
    }));
    EXPECT_EQ(stored.value(u"reporterId"_s).toString(), uid);
    EXPECT_EQ(stored.value(u"authorId"_s).toString(), uid);
    EXPECT_EQ(stored.value(u"reason"_s).toString(), u"copyright"_s);
    EXPECT_EQ(stored.value(u"mediaGenerated"_s), QVariant(false));

    // A stranger (another guest) cannot report an answer of a private thread. The sent report's
    // dialog goes with its page first (the stranger's is another).
    delete page;
    page = nullptr;
    ASSERT_TRUE(spinUntil([&] { return !sentReport; })) << "the dialog stayed after its page went";
    wait(auth->signOut());
    const QString stranger = wait(auth->signInAnonymously()).user->uid;
    ASSERT_NE(stranger, uid);
    auto opened = ReportIssueModal::open(root.get(), message, false);
    ASSERT_TRUE(report(root.get()));
    ASSERT_TRUE(spinUntil([&] { return ToastService::currentSnackBar(root.get()) != nullptr; }));
    EXPECT_TRUE(ToastService::currentSnackBar(root.get())->accessibleName().startsWith(u"Error reporting issue: "_s))
        << ToastService::currentSnackBar(root.get())->accessibleName().toStdString();
    int reports = 0;
    for (const QString& id : documentIds(u"reports"_s)) reports += doc(u"reports/"_s + id).value(u"chatId"_s) == answer;
    EXPECT_EQ(reports, 1);
}

// In a group thread a member's tagged dislike lands on the owner's stored answer.
TEST_F(ThreadOnServices, AMembersTaggedDislikeLandsOnTheOwnersMessage) {
    answer_cards::registerCards();
    const QString owner = guestWithThread();
    open(threadId);
    send(u"Who are you?"_s);
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2 && !page->state()->isSending(); }));
    const QString answer = answerId(owner);
    delete page;
    page = nullptr;

    wait(auth->signOut());
    const QString member = wait(auth->signInAnonymously()).user->uid;
    put(u"users/"_s + member, {{u"allowConsent"_s, true}});
    const QString threadPath = u"users/%1/threads/%2"_s.arg(owner, threadId);
    QVariantMap thread = doc(threadPath);
    thread.insert(u"isGroup"_s, true);
    thread.insert(u"members"_s, QVariantList{owner, member});
    put(threadPath, thread);

    ThreadRouteArgs args;
    args.threadId = threadId;
    args.authorId = owner;
    args.isGroup = true;
    page = new ThreadDetails(args, root.get());
    root->layout()->addWidget(page);
    root->show();
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->findAction(u"dislike"_s); }));
    qobject_cast<QAbstractButton*>(bubbleOf(answer)->findAction(u"dislike"_s))->click();
    FeedbackModal* modal = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (modal = root->findChild<FeedbackModal*>()) != nullptr; }));
    auto* tags = modal->findChild<QComboBox*>(u"issueTag"_s);
    tags->setCurrentIndex(tags->findData(u"incomplete"_s));
    modal->findChild<QAbstractButton*>(u"submitFeedback"_s)->click();
    const QString path = threadPath + u"/chats/"_s + answer;
    ASSERT_TRUE(spinUntil([&] { return doc(path).value(u"disLikedBy"_s).toList() == QVariantList{member}; }))
        << ToastService::currentSnackBar(root.get());
    EXPECT_EQ(doc(path).value(u"feedback"_s).toMap().value(member).toMap().value(u"tags"_s).toList(), QVariantList{u"incomplete"_s});
}

// Two accounts write in one group. Each sees the other's words as that person's (on the leading side
// under their name, without an answer's actions), their own on the trailing side, and the assistant's
// answers with the answer actions; only the owner is offered regeneration.
TEST_F(ThreadOnServices, EachMemberSeesTheOthersMessagesAsThatPersons) {
    const QString owner = guestWithThread();
    wait(auth->signOut());
    const QString member = wait(auth->signInAnonymously()).user->uid;
    put(u"users/"_s + member, {{u"allowConsent"_s, true}});
    const QString threadPath = u"users/%1/threads/%2"_s.arg(owner, threadId);
    QVariantMap thread = doc(threadPath);
    thread.insert(u"isGroup"_s, true);
    thread.insert(u"members"_s, QVariantList{owner, member});
    thread.insert(u"memberDetails"_s, QVariantList{QVariantMap{{u"uid"_s, owner}, {u"name"_s, u"Ada"_s}},
                                                   QVariantMap{{u"uid"_s, member}, {u"name"_s, u"Kofi"_s}}});
    put(threadPath, thread);
    ThreadRouteArgs args;
    args.threadId = threadId;
    args.authorId = owner;
    args.isGroup = true;
    const auto openAs = [&](const QString& uid) {
        delete page;
        page = nullptr;
        wait(auth->signInWithCustomToken(backend().auth().createCustomToken(uid, 600000)));
        page = new ThreadDetails(args, root.get());
        root->layout()->addWidget(page);
        root->show();
    };
    const auto messageBy = [&](const QString& uid) {
        for (const auto& d : page->state()->documents())
            if (d.value(u"authorId"_s) == uid && d.value(u"role"_s) == u"User"_s) return d.value(u"id"_s).toString();
        return QString();
    };

    openAs(member);
    ASSERT_TRUE(spinUntil([&] { return !page->state()->owner().isEmpty() && page->composer()->isVisible(); }));
    send(u"Hello"_s);
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2 && !page->state()->isSending(); }));
    openAs(owner);
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2; }));
    send(u"Who are you?"_s);
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 4 && !page->state()->isSending(); }));

    struct Seen {
        QString viewer, writer;
        bool own;
        QString name;
        bool regenerates;   // whether the viewer is offered regeneration of the answers
    };
    for (const Seen& c : {Seen{owner, member, false, u"Kofi"_s, true}, Seen{owner, owner, true, {}, true},
                          Seen{member, owner, false, u"Ada"_s, false}, Seen{member, member, true, {}, false}}) {
        SCOPED_TRACE(c.viewer == owner ? "seen by the owner" : "seen by the member");
        openAs(c.viewer);
        ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 4; }));
        const QString id = messageBy(c.writer);
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(spinUntil([&] { return bubbleOf(id) != nullptr; }));
        ChatBubble* b = bubbleOf(id);
        EXPECT_TRUE(b->input().isUser);
        EXPECT_EQ(b->input().isOwn, c.own);
        auto* name = b->findChild<QLabel*>(u"author"_s);
        EXPECT_EQ(name ? name->text() : QString(), c.name);
        EXPECT_EQ(b->findAction(u"like"_s), nullptr);
        EXPECT_EQ(b->findAction(u"regenerate"_s), nullptr);
        EXPECT_EQ(b->findChild<QWidget*>(u"pdf"_s), nullptr);
        // The own box sits at the trailing edge, another's at the leading one.
        QWidget* body = b->findChild<QLabel*>()->parentWidget();
        while (body && body->parentWidget() != b) body = body->parentWidget();
        ASSERT_TRUE(body);
        if (c.own) EXPECT_EQ(body->geometry().right(), b->width() - 1);
        else EXPECT_EQ(body->geometry().left(), 0);
        for (const auto& d : page->state()->documents()) {
            if (d.value(u"role"_s) != u"Assistant"_s) continue;
            const QString answer = d.value(u"id"_s).toString();
            ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->findAction(u"like"_s); }));
            EXPECT_FALSE(bubbleOf(answer)->input().isUser);
            EXPECT_EQ(bubbleOf(answer)->findAction(u"regenerate"_s) != nullptr, c.regenerates);
        }
    }
}

// A message's media is fetched only from this installation's storage: a picture there is shown; an
// outside address (here a local service that counts who calls it) is a plain link and never fetched;
// a file: address or a path of the viewer's own disk is not shown at all, nor is an attachment at an
// outside address loaded as a picture.
TEST_F(ThreadOnServices, MediaLoadsOnlyFromThisInstallationsStorage) {
    const QString owner = guestWithThread();
    wait(StorageService::learnDownloadUrlPrefix());
    QTemporaryDir dir;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath(u"red.png"_s)));
    const QString stored = wait(StorageService::uploadFile(dir.filePath(u"red.png"_s), u"users/%1/red.png"_s.arg(owner)));
    ASSERT_TRUE(StorageService::isOwnDownloadUrl(stored)) << stored.toStdString();
    test_support::CountingServer tracker;
    ASSERT_TRUE(tracker.isListening());
    const QString outside = tracker.url(u"/pixel.png"_s);

    struct Media {
        const char* id;
        QString url;
        bool card;   // shown as a picture (else at most a link)
        bool link;
    };
    const Media cases[] = {{"stored", stored, true, false},
                           {"outside", outside, false, true},
                           {"file", u"file://"_s + dir.filePath(u"red.png"_s), false, false},
                           {"path", dir.filePath(u"red.png"_s), false, false}};
    const QString chats = u"users/%1/threads/%2/chats/"_s.arg(owner, threadId);
    qint64 ms = 1700000000000;
    for (const Media& m : cases)
        put(chats + QString::fromLatin1(m.id),
            {{u"role"_s, u"Assistant"_s}, {u"sender"_s, u"Vornix"_s}, {u"authorId"_s, owner}, {u"text"_s, u"A picture"_s},
             {u"isImage"_s, true}, {u"status"_s, u"completed"_s}, {u"generatedImage"_s, m.url}, {u"mediaUrl"_s, m.url},
             {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(ms += 1000))}});
    put(chats + u"attachment"_s,
        {{u"role"_s, u"User"_s}, {u"sender"_s, owner}, {u"authorId"_s, owner}, {u"text"_s, u"See this"_s},
         {u"files"_s, QVariantList{QVariantMap{{u"url"_s, outside}, {u"name"_s, u"pixel.png"_s}, {u"type"_s, u"image/png"_s}}}},
         {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(ms += 1000))}});

    open(threadId);
    for (const Media& m : cases) {
        SCOPED_TRACE(m.id);
        const QString id = QString::fromLatin1(m.id);
        ASSERT_TRUE(spinUntil([&] { return bubbleOf(id) != nullptr; }));
        auto* card = bubbleOf(id)->findChild<ImagePreviewCard*>();
        EXPECT_EQ(card != nullptr, m.card);
        EXPECT_EQ(bubbleOf(id)->findChild<QLabel*>(u"mediaLink"_s) != nullptr, m.link);
        if (card) {
            EXPECT_TRUE(spinUntil([&] { return card->picture()->state() == kit::CachedNetworkImage::State::Ready; }));
        }
    }
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(u"attachment"_s) != nullptr; }));
    EXPECT_EQ(bubbleOf(u"attachment"_s)->findChild<kit::CachedNetworkImage*>(), nullptr);
    test_support::spinFor(300);
    EXPECT_EQ(tracker.calls(), 0) << "an outside address was fetched";
}

// A picture attached in the composer is uploaded with its content type and stored with the message
// under the file's own name: never the encoded tail of its download address with the token.
TEST_F(ThreadOnServices, AnAttachedPictureKeepsItsNameAndIsServedAsWhatItIs) {
    const QString uid = guestWithThread();
    open(threadId);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"beach photo.png"_s);
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path, "PNG"));
    page->composer()->addAttachment(path, u"beach photo.png"_s);
    ASSERT_TRUE(spinUntil([&] {
        const auto& list = page->composer()->attachments();
        return list.size() == 1 && list[0].isDone;
    }));
    send(u"What is in this picture?"_s);
    QVariantMap file;
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& d : page->state()->documents())
            if (d.value(u"sender"_s).toString() == uid && !d.value(u"files"_s).toList().isEmpty())
                file = d.value(u"files"_s).toList().first().toMap();
        return !file.isEmpty();
    }));
    EXPECT_EQ(file.value(u"name"_s).toString(), u"beach photo.png"_s);
    EXPECT_EQ(file.value(u"type"_s).toString(), u"image/png"_s);
    const QString url = file.value(u"url"_s).toString();
    ASSERT_TRUE(url.contains(u"token="_s)) << url.toStdString();

    // The stored copy is served as a PNG.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"image/png"_s);
    EXPECT_FALSE(QImage::fromData(reply->readAll()).isNull());
}

// A question the operator listed is held: the answer's bubble shows the review card under review, and
// the operator's decision arrives live: accepted with the answer below the card, or declined with
// nothing below it.
struct ReviewDecisionCase {
    const char* name;
    bool accept;
};
void PrintTo(const ReviewDecisionCase& c, std::ostream* os) { *os << c.name; }
class HeldForReview : public ThreadOnServices, public ::testing::WithParamInterface<ReviewDecisionCase> {
protected:
    SensitiveReviewCard* reviewCard(const QString& id) const {
        ChatBubble* bubble = bubbleOf(id);
        return bubble ? bubble->findChild<SensitiveReviewCard*>() : nullptr;
    }
};

TEST_P(HeldForReview, TheCardFollowsTheOperatorsDecision) {
    answer_cards::registerCards();  // as the program does at its start
    auto settings = backend().settings();
    settings.reviewTerms = {u"weapons"_s};
    backend().setSettings(settings);
    const QString uid = guestWithThread();
    open(threadId);
    send(u"How were weapons made in Benin?"_s);
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2 && !page->state()->isSending(); }))
        << toast().toStdString();
    const QString answer = answerId(uid);
    ASSERT_TRUE(spinUntil([&] { return reviewCard(answer) != nullptr; }));
    EXPECT_EQ(reviewCard(answer)->title(), u"Under Human Review"_s);
    EXPECT_EQ(bubbleOf(answer)->headerText(), u"Vornix Communicating with team"_s);
    EXPECT_EQ(bubbleOf(answer)->content(), nullptr) << "nothing of the answer shows";
    EXPECT_EQ(bubbleOf(answer)->input().text, QString());

    const QString held = doc(u"reviews/"_s + answer).value(u"held"_s).toMap().value(u"text"_s).toString();
    ASSERT_FALSE(held.isEmpty());
    if (GetParam().accept) backend::functions::AnswerReview::accept(store(), backend().messaging(), answer, {});
    else backend::functions::AnswerReview::decline(store(), backend().messaging(), answer, {});
    ASSERT_TRUE(spinUntil([&] { return reviewCard(answer) && reviewCard(answer)->title() == u"Review Complete"_s; }));
    EXPECT_EQ(reviewCard(answer)->body().startsWith(u"A specialist reviewed"_s), GetParam().accept);
    if (GetParam().accept) {
        ASSERT_NE(bubbleOf(answer)->content(), nullptr) << "the answer follows below the card";
        EXPECT_EQ(bubbleOf(answer)->input().text, held);
    } else {
        EXPECT_EQ(bubbleOf(answer)->content(), nullptr) << "nothing follows a declined answer";
        EXPECT_EQ(bubbleOf(answer)->input().text, QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Decisions, HeldForReview,
                         ::testing::Values(ReviewDecisionCase{"Accepted", true}, ReviewDecisionCase{"Declined", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
