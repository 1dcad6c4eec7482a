// The conversation screen driven offscreen against the embedded document store with a scripted
// answer stream: the road of one message, its failures, consent, uploads, paging, the jump to a
// message, regeneration and the read-only view.
#include "app/providers/providers.h"
#include "app/services/toast_service.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/chat_texts.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/parsed_content_view.h"
#include "components/chat/pasted_pictures.h"
#include "components/chat/read_only_banner.h"
#include "components/chat/vorn_app_bar.h"
#include "components/chat/vorn_thinking_loader.h"
#include "kit/async/clock.h"
#include "kit/state/provider_container.h"
#include "kit/widgets/text_controller.h"
#include "pages/chat/chat_message_list.h"
#include "pages/chat/consent_dialog.h"
#include "pages/chat/thread_details.h"
#include "pages/chat/thread_details_state.h"
#include "tests/app/core/app_test_support.h"
#include "tests/app/pages/chat/chat_test_backend.h"
#include "docstore/timestamp.h"
#include "tests/support/await.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using test_support::spinUntil;

namespace {

// These are the thread and user ids most tests use. Paths such as users/u1 and users/u1/threads/t1
// are built from them.
const QString kThread = u"t1"_s;
const QString kMe = u"u1"_s;

// Each test gets a fresh container, scope, test backend and root view. The page reaches the
// gateway, uploader and auth state through process-wide setters, so they are pointed at this
// backend here and unset in the destructor.
class ThreadFixture : public ::testing::Test {
protected:
    // scope is built from &container, which works because container is declared before it. The
    // root's layout holds the page with no margins, so geometry checks see the page at the root's
    // full size.
    ThreadFixture() : scope(&container), root(QSize(1000, 800)) {
        setAuthStateSource(&backend.auth());
        setConversationGateway(&backend);
        setChatUploader(&backend);
        new QVBoxLayout(&root);
        root.layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~ThreadFixture() override {
        // The page is deleted while the gateway, uploader and auth source still point at the
        // backend. After that the members are destroyed in reverse order, with the clock last.
        delete page;
        setConversationGateway(nullptr);
        setChatUploader(nullptr);
        setAuthStateSource(nullptr);
    }
    // Unless consent is false, allowConsent is written on the user's document; the consent tests
    // leave it off to get the card. authStateProvider() is called to start following the sign-in,
    // then awaited until it holds a value, so a page opened afterwards sees the user.
    void signIn(const QString& uid = kMe, bool consent = true) {
        backend.auth().signIn(uid);
        if (consent) backend.put(u"users/"_s + uid, {{u"allowConsent"_s, true}});
        authStateProvider();  // start following the sign-in state
        ASSERT_TRUE(spinUntil([&] { return authStateProvider().value().hasValue(); }));
    }
    // Returns only once the state knows the thread's owner, which the tests take as the page being
    // ready.
    void open(ThreadRouteArgs args) {
        page = new ThreadDetails(std::move(args), &root);
        root.layout()->addWidget(page);
        root.show();
        ASSERT_TRUE(spinUntil([&] { return !state()->owner().isEmpty(); }));
    }
    void open(const QString& threadId = kThread) {
        ThreadRouteArgs args;
        args.threadId = threadId;
        open(args);
    }
    ThreadDetailsState* state() const { return page->state(); }
    void type(const QString& text) { QTest::keyClicks(page->composer()->textField(), text); }
    void enter() { QTest::keyClick(page->composer()->textField(), Qt::Key_Return); }
    // Advances the manual clock in 15 ms steps and runs events after each one, so timers on this
    // clock fire a step at a time. Durations are written as 15 × a number of steps.
    void typeFor(int ms) {
        for (int t = 0; t < ms; t += 15) {
            clock.advance(15);
            QCoreApplication::processEvents();
        }
    }
    // The message is read from the current toast's accessible name. With no toast, an empty string
    // is compared.
    QString toast() const {
        QWidget* t = ToastService::currentToast();
        return t ? t->accessibleName() : QString();
    }
    bool hasDoc(const std::function<bool(const QVariantMap&)>& match) const {
        for (const auto& d : state()->documents())
            if (match(d)) return true;
        return false;
    }
    // The list holds the live answer under the same fixed key used as liveKey below. A null result
    // means the live answer is not on screen.
    ChatBubble* liveBubble() const {
        return qobject_cast<ChatBubble*>(page->list()->shownWidget(QString::fromLatin1("\x01live")));
    }
    ConsentCard* consentCard() const { return root.findChild<ConsentCard*>(); }

    // Declared first, so it is destroyed last of all members.
    kit::ScopedManualClock clock;
    kit::ProviderContainer container;
    kit::ProviderScope scope;
    chat_test::ChatTestBackend backend;
    testsupport::RootView root;
    ThreadDetails* page = nullptr;
};

}  // namespace

TEST_F(ThreadFixture, SendStoresTheMessageTypesTheAnswerAndHandsOverToTheStoredOne) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    type(u"Plan a trip"_s);
    enter();
    // Right after Enter the state is sending and the field is already empty, before the backend
    // has seen the call.
    EXPECT_TRUE(state()->isSending());
    EXPECT_EQ(state()->controller()->text(), QString());  // the field is cleared at once
    // listened means the page has subscribed to this call's answer stream, so chunks sent from now
    // on reach it.
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1 && backend.calls()[0]->listened; }));
    EXPECT_EQ(backend.calls()[0]->payload.value(u"text"_s), u"Plan a trip"_s);
    EXPECT_TRUE(backend.calls()[0]->payload.contains(u"intent"_s));
    EXPECT_EQ(backend.calls()[0]->payload.value(u"authorId"_s), kMe) << "the call names the thread's owner";
    // The backend stored the user's message: the live query shows it.
    ASSERT_TRUE(spinUntil([&] { return hasDoc([](const auto& d) { return d.value(u"text"_s) == u"Plan a trip"_s; }); }));

    // A progress marker sits between two lines of prose. After 10 steps part of the answer is on
    // screen, but no "__" is in it.
    backend.chunk(0, u"Here is a plan:\n"_s);
    backend.chunk(0, u"__VID_PROGRESS__: thinking\n- Day one: the coast\n"_s);
    ASSERT_TRUE(spinUntil([&] { return !state()->live().raw().isEmpty(); }));
    typeFor(15 * 10);
    ASSERT_NE(liveBubble(), nullptr);
    const QString partial = state()->live().displayed();
    EXPECT_FALSE(partial.isEmpty());
    EXPECT_FALSE(partial.contains(u"__"_s));
    typeFor(15 * 40);
    // After 40 more steps everything received is typed. The progress line is gone and the trailing
    // newline is trimmed.
    EXPECT_EQ(state()->live().displayed(), u"Here is a plan:\n- Day one: the coast"_s);

    // finish stores the answer as a document. Once the stream is complete and the typing is done,
    // the live bubble goes within the three steps below.
    backend.finish(0, u"Here is a plan:\n- Day one: the coast"_s);
    ASSERT_TRUE(spinUntil([&] { return state()->isStreamComplete(); }));
    typeFor(45);  // everything is typed already: the live answer goes at the next step
    ASSERT_TRUE(spinUntil([&] { return !state()->isSending(); }));
    EXPECT_EQ(liveBubble(), nullptr);
    // The two documents are the question and the stored answer that took the live one's place.
    ASSERT_TRUE(spinUntil([&] { return state()->documents().size() == 2; }));
    EXPECT_FALSE(page->composer()->isSending());
}

// The thinking loader keeps its own room, 4 above and 16 below: its place in the list adds none.
TEST_F(ThreadFixture, TheThinkingLoaderKeepsOnlyItsOwnRoomAboveAndBelow) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    type(u"Plan a trip"_s);
    enter();
    // Keeps the last visible loader found. The wait covers the time until the send shows it.
    VornThinkingLoader* loader = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (auto* l : page->findChildren<VornThinkingLoader*>())
            if (l->isVisible()) loader = l;
        return loader != nullptr;
    }));
    QWidget* item = loader->parentWidget();
    // The loader sits at the top of its item, and the item is exactly as tall as the loader. The
    // loader's own height is its size hint.
    EXPECT_EQ(loader->y(), 0);
    EXPECT_EQ(item->height(), loader->height());
    EXPECT_EQ(loader->height(), loader->sizeHint().height());
}

// With every debug category on, a conversation's words never reach the log: only lengths and kinds.
TEST_F(ThreadFixture, DebugLoggingNamesLengthsNeverTheConversationsWords) {
    // The variable is static because the handler is a captureless lambda converted to a
    // QtMessageHandler function pointer. Such a lambda can only reach storage outside itself.
    static QStringList captured;
    captured.clear();
    // Turns on debug output for every category under the app's prefix. The rules are reset to none
    // before the checks.
    QLoggingCategory::setFilterRules(u"vornix.*.debug=true"_s);
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        captured.append(m);
    });
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    type(u"Secret baobab itinerary"_s);
    enter();
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1 && backend.calls()[0]->listened; }));
    backend.chunk(0, u"Mangrove lullaby answer\n"_s);
    typeFor(15 * 40);
    backend.finish(0, u"Mangrove lullaby answer"_s);
    ASSERT_TRUE(spinUntil([&] { return state()->isStreamComplete(); }));
    typeFor(1600);
    // The previous handler and the filter rules are put back before any expectation runs.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    const QString all = captured.join(u'\n');
    // Finding "chunk" shows the capture worked. The three words checked below come only from the
    // question and the answer, so none may appear, in any case.
    EXPECT_TRUE(all.contains(u"chunk"_s)) << "the stream is still logged";
    for (const char* words : {"baobab", "Mangrove", "lullaby"})
        EXPECT_FALSE(all.contains(QLatin1StringView(words), Qt::CaseInsensitive)) << words;
}

// The stored answer arrives while the typewriter is still behind (a long answer, a picture): it takes
// the live answer's place at once; no change of the screen ever holds both.
struct HandOverCase {
    const char* name;
    QString chunk;   // what the stream sends
    QString stored;  // the answer the backend stores
};
class LiveHandOver : public ThreadFixture, public ::testing::WithParamInterface<HandOverCase> {};

// Each case sends one chunk and then stores an answer while the typewriter is still behind. The
// check counts every state change that held both the stored and the live answer.
TEST_P(LiveHandOver, TheListNeverHoldsTheLiveAndTheStoredAnswer) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    type(u"Tell me everything"_s);
    enter();
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1 && backend.calls()[0]->listened; }));
    backend.chunk(0, GetParam().chunk);
    ASSERT_TRUE(spinUntil([&] { return !state()->live().raw().isEmpty(); }));
    // Four steps type at most 32 characters at 8 per step. That is far behind either answer, so
    // caughtUp is false when the stored answer lands.
    typeFor(15 * 4);
    ASSERT_NE(liveBubble(), nullptr);
    ASSERT_FALSE(state()->live().caughtUp());

    // This is the same fixed key that liveBubble() looks up.
    const QString liveKey = QString::fromLatin1("\x01live");
    int both = 0;
    bool stored = false;
    // Runs on every changed signal. If a document from the assistant's sender exists while the
    // live key is still in the list or its bubble is shown, that change held both and is counted.
    auto check = [&] {
        bool has = false;
        for (const auto& d : state()->documents())
            if (d.value(u"sender"_s) == u"Vornix"_s) has = true;
        stored = stored || has;
        if (has && (page->list()->indexOfKey(liveKey) >= 0 || liveBubble())) ++both;
    };
    QObject::connect(state(), &ThreadDetailsState::changed, page, check);
    backend.finish(0, GetParam().stored);
    ASSERT_TRUE(spinUntil([&] { return stored; }));
    // 1600 ms lets any pending typing steps and deferred removals run. both must still be zero.
    typeFor(1600);
    EXPECT_EQ(both, 0);
    EXPECT_FALSE(state()->isSending());
    EXPECT_EQ(page->list()->indexOfKey(liveKey), -1);
    // A later answer of another send is not taken for this one.
    type(u"And more"_s);
    enter();
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 2 && backend.calls()[1]->listened; }));
    // A chunk on call 1 brings up a new live bubble while the state is sending. So the earlier
    // hand-over did not mark the next answer as already stored.
    backend.chunk(1, u"Second answer on its way"_s);
    ASSERT_TRUE(spinUntil([&] { return !state()->live().raw().isEmpty(); }));
    typeFor(15 * 2);
    EXPECT_TRUE(state()->isSending());
    EXPECT_NE(liveBubble(), nullptr);
}

// long_text is 30 copies of a 46-character sentence, 1380 characters in all. Its stored copy is
// trimmed because the live text loses its trailing space. In picture, the stream names the image
// through markers, while the stored answer holds it as markdown.
INSTANTIATE_TEST_SUITE_P(
    Answers, LiveHandOver,
    ::testing::Values(HandOverCase{"long_text", QString(u"A long answer that takes a while to type out. "_s).repeated(30),
                                   QString(u"A long answer that takes a while to type out. "_s).repeated(30).trimmed()},
                      HandOverCase{"picture",
                                   u"__IMG_GENERATING__\n__IMG_URL__:https://files.test/kite.png\nHere is your kite, "
                                   u"drawn with long red ribbons trailing in the wind over the hills."_s,
                                   u"![kite](https://files.test/kite.png)\nHere is your kite, drawn with long red "
                                   u"ribbons trailing in the wind over the hills."_s}),
    [](const auto& info) { return std::string(info.param.name); });

// A click on the send button or the microphone leaves the typing in the field: the next words typed go
// into it without a click there first.
TEST_F(ThreadFixture, TheFieldKeepsTheFocusAfterAClickOnSendOrTheMicrophone) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    // Focus changes are honoured only in the active window, so the root is activated first.
    root.activateWindow();
    QApplication::setActiveWindow(&root);
    ChatTextField* field = page->composer()->textField();
    // Buttons are looked up by object name. The send button shows only once the field has text, so
    // text is typed before it is clicked.
    for (const char* control : {"send", "mic"}) {
        SCOPED_TRACE(control);
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == field; }));
        if (QLatin1StringView(control) == "send") type(u"Plan a trip"_s);
        auto* button = page->composer()->findChild<QAbstractButton*>(QString::fromLatin1(control));
        ASSERT_TRUE(button && button->isVisible());
        // Through the window, as the window system delivers a click (the focus rules apply).
        QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, button->mapTo(&root, button->rect().center()));
        EXPECT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), u"next"_s);
        EXPECT_EQ(state()->controller()->text(), u"next"_s);
        state()->controller()->clear();
        if (state()->isSending()) {   // the answer ends; the microphone comes back in the send button's place
            // Only the send round starts a call. It is finished here so that the microphone is
            // back for the next round of the loop.
            ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1; }));
            backend.finish(0, u"An answer."_s);
            typeFor(1600);
            ASSERT_TRUE(spinUntil([&] { return !state()->isSending(); }));
        }
    }
}

TEST_F(ThreadFixture, AStreamErrorReportsAndGivesTheTextBack) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    type(u"Tell me a story"_s);
    enter();
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1; }));
    // failStream ends call 0 with an error. Sending stops, the toast puts the error after a fixed
    // prefix, and the question goes back into the field.
    backend.failStream(0, u"deadline exceeded"_s);
    ASSERT_TRUE(spinUntil([&] { return !state()->isSending(); }));
    EXPECT_EQ(toast(), u"Failed to send message: deadline exceeded"_s);
    EXPECT_EQ(state()->controller()->text(), u"Tell me a story"_s);
}

// The first message of a conversation started on the home page, declined at the consent: its text and
// its picture both wait in the composer, and sending them again sends both.
TEST_F(ThreadFixture, ADeclinedFirstMessageFromTheLocationGivesBackItsTextAndItsPicture) {
    // With consent false, allowConsent stays off the user's document, so the initial prompt meets
    // the consent card.
    signIn(kMe, /*consent=*/false);
    backend.makeThread(kMe, kThread);
    ThreadRouteArgs args;
    args.threadId = kThread;
    args.initialPrompt = u"What is in this picture?"_s;
    args.mediaUrl = u"https://files.test/beach.png"_s;
    // Opening with an initial prompt starts the send by itself. The consent card stops it before
    // it reaches the backend.
    open(args);
    ASSERT_TRUE(spinUntil([&] { return consentCard() != nullptr; }));
    // The card runs on the manual clock: 300 ms pass before each click and 300 ms after it.
    clock.advance(300);
    QTest::mouseClick(consentCard()->declineButton(), Qt::LeftButton);
    clock.advance(300);
    ASSERT_TRUE(spinUntil([&] { return !state()->isSending(); }));
    EXPECT_TRUE(backend.calls().empty());
    EXPECT_EQ(state()->controller()->text(), u"What is in this picture?"_s);
    const auto& back = page->composer()->attachments();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().url, u"https://files.test/beach.png"_s);
    // Once the card has left, Enter sends the restored text and picture. The card is asked for
    // again because declining stored nothing.
    ASSERT_TRUE(spinUntil([&] { return consentCard() == nullptr; }));

    enter();
    ASSERT_TRUE(spinUntil([&] { return consentCard() != nullptr; }));
    clock.advance(300);
    QTest::mouseClick(consentCard()->acceptButton(), Qt::LeftButton);
    clock.advance(300);
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1; }));
    EXPECT_EQ(backend.calls()[0]->payload.value(u"text"_s), u"What is in this picture?"_s);
    const QVariantList files = backend.calls()[0]->payload.value(u"files"_s).toList();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toMap().value(u"url"_s), u"https://files.test/beach.png"_s);
}

struct ConsentCase {
    const char* name;
    bool accept;
};
class ThreadConsent : public ThreadFixture, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(ThreadConsent, IsAskedBeforeTheFirstMessage) {
    signIn(kMe, /*consent=*/false);
    backend.makeThread(kMe, kThread);
    open();
    page->composer()->addAttachment(u"https://files.test/map.png"_s, u"map.png"_s);
    type(u"Where is this?"_s);
    enter();
    ASSERT_TRUE(spinUntil([&] { return consentCard() != nullptr; }));
    clock.advance(300);
    QTest::mouseClick(GetParam().accept ? consentCard()->acceptButton() : consentCard()->declineButton(), Qt::LeftButton);
    clock.advance(300);
    if (GetParam().accept) {
        ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1; }));
        // Accepting writes allowConsent true on the user's document.
        EXPECT_EQ(backend.read(u"users/u1"_s).value(u"allowConsent"_s), QVariant(true));
        const QVariantList files = backend.calls()[0]->payload.value(u"files"_s).toList();
        ASSERT_EQ(files.size(), 1);
        // The file's type comes out as image/png, matching the .png name.
        EXPECT_EQ(files[0].toMap().value(u"type"_s), u"image/png"_s);
    } else {
        ASSERT_TRUE(spinUntil([&] { return !state()->isSending(); }));
        EXPECT_TRUE(backend.calls().empty());
        // Declining writes nothing to the user's document.
        EXPECT_FALSE(backend.read(u"users/u1"_s).contains(u"allowConsent"_s));
        // Nothing typed is lost.
        EXPECT_EQ(state()->controller()->text(), u"Where is this?"_s);
        ASSERT_EQ(page->composer()->attachments().size(), 1);
        EXPECT_EQ(page->composer()->attachments()[0].url, u"https://files.test/map.png"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ThreadConsent,
                         ::testing::Values(ConsentCase{"accepted", true}, ConsentCase{"declined", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreadFixture, AnUnfinishedUploadHoldsTheSendUntilItIsDone) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    // A local path starts an upload at once. Its storage path is in the user's uploads folder and
    // ends with an underscore and the file's name.
    page->composer()->addAttachment(u"/tmp/holiday.jpg"_s, u"holiday.jpg"_s);
    ASSERT_EQ(backend.uploads.size(), 1u);
    EXPECT_TRUE(backend.uploads[0]->storagePath.startsWith(u"uploads/u1/"_s));
    EXPECT_TRUE(backend.uploads[0]->storagePath.endsWith(u"_holiday.jpg"_s));
    // 50 of 200 shows as 25 percent.
    backend.uploads[0]->step(50, 200);
    EXPECT_EQ(page->composer()->attachments()[0].progress, 25);
    type(u"Caption this"_s);
    enter();
    // Enter while an upload runs only shows this toast; nothing is sent.
    EXPECT_EQ(toast(), u"Please wait for files to finish uploading."_s);
    EXPECT_FALSE(state()->isSending());
    backend.uploads[0]->finish(u"https://storage.test/holiday.jpg"_s);
    // The finished upload's storage URL takes the local path's place in the payload. image/jpeg
    // follows from the .jpg name.
    enter();
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1; }));
    const QVariantList files = backend.calls()[0]->payload.value(u"files"_s).toList();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toMap().value(u"url"_s), u"https://storage.test/holiday.jpg"_s);
    EXPECT_EQ(files[0].toMap().value(u"type"_s), u"image/jpeg"_s);
}

TEST_F(ThreadFixture, AFailedUploadIsReportedAndRemoved) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    page->composer()->addAttachment(u"/tmp/a.png"_s, u"a.png"_s);
    page->composer()->addAttachment(u"/tmp/b.png"_s, u"b.png"_s);
    // When the first upload fails, the toast names its file and the attachment is taken out, so
    // b.png moves to index 0.
    backend.uploads[0]->fail(u"network lost"_s);
    EXPECT_EQ(toast(), u"Failed to upload a.png: network lost"_s);
    ASSERT_EQ(page->composer()->attachments().size(), 1);
    EXPECT_EQ(page->composer()->attachments()[0].name, u"b.png"_s);
    // Removing an attachment whose upload still runs cancels that upload.
    page->composer()->removeAttachment(0);
    EXPECT_TRUE(backend.uploads[1]->cancelled);
}

// A pasted picture waits for its upload in a private folder of the process, never in the shared
// temporary folder, and its file goes as soon as the upload ended: done, failed or cancelled.
TEST_F(ThreadFixture, PastedPicturesArePrivateAndGoWhenTheirUploadEnds) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    // No bit for group or others may be set, either on the folder or on any saved file.
    const auto groupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                               QFile::WriteOther | QFile::ExeOther;
    const QFileInfo folder(PastedPictures::folder());
    ASSERT_TRUE(folder.isDir());
    EXPECT_NE(folder.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(folder.permissions() & groupOrOthers, QFile::Permissions());
    QStringList pasted;
    // Three pictures are saved under distinct ms values, and each path is then attached, which
    // starts one upload per file in that order.
    for (qint64 ms : {1700000000001, 1700000000002, 1700000000003}) {
        pasted << PastedPictures::save("\x89PNG picture", ms);
        EXPECT_EQ(QFileInfo(pasted.last()).permissions() & groupOrOthers, QFile::Permissions());
        page->composer()->addAttachment(pasted.last(), QFileInfo(pasted.last()).fileName());
    }
    ASSERT_EQ(backend.uploads.size(), 3u);
    EXPECT_EQ(backend.uploads[0]->localPath, pasted[0]);
    backend.uploads[0]->finish(u"https://storage.test/p1.png"_s);
    backend.uploads[1]->fail(u"network lost"_s);
    // After the failed second picture is taken out, two attachments remain. So size − 1 = 1 is the
    // third picture, and removing it cancels its upload.
    page->composer()->removeAttachment(page->composer()->attachments().size() - 1);
    EXPECT_TRUE(backend.uploads[2]->cancelled);
    // Done, failed and cancelled: each of the three ends removed its file.
    for (const QString& path : pasted) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    // A file the user picked is theirs: it is never removed.
    QTemporaryFile picked;
    ASSERT_TRUE(picked.open());
    page->composer()->addAttachment(picked.fileName(), u"picked.png"_s);
    backend.uploads.back()->finish(u"https://storage.test/picked.png"_s);
    // The picked file's upload finished, yet the file is still there.
    EXPECT_TRUE(QFileInfo::exists(picked.fileName()));
}

TEST_F(ThreadFixture, WithoutASignedInUserTheSendSignsInAsAGuestFirst) {
    // There is no signIn here. The guest sign-in gives the id guest-1, and the thread is made
    // under that id so the page finds it.
    backend.makeThread(u"guest-1"_s, kThread);
    ThreadRouteArgs args;
    args.threadId = kThread;
    page = new ThreadDetails(args, &root);
    root.layout()->addWidget(page);
    root.show();
    // Opening the page signs in as a guest.
    ASSERT_TRUE(spinUntil([&] { return !state()->owner().isEmpty(); }));
    EXPECT_EQ(backend.guestSignIns, 1);
    EXPECT_EQ(state()->owner(), u"guest-1"_s);
}

// A message sent while an answer streams waits for that answer: the first answer is shown live to its
// end and stored before the second question reaches the backend, so each answer follows its question.
TEST_F(ThreadFixture, ASecondSendWaitsForTheFirstAnswer) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    type(u"first"_s);
    enter();
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1; }));
    backend.chunk(0, u"Answer to the first. "_s);
    ASSERT_TRUE(spinUntil([&] { return !state()->live().raw().isEmpty(); }));
    type(u"second"_s);
    enter();  // Enter sends while the spinner shows
    EXPECT_EQ(state()->controller()->text(), QString());
    // For 50 ms the backend still has one call and the first stream keeps its listener. The second
    // question waits, while the field is already clear.
    EXPECT_TRUE(test_support::staysFalse([&] { return backend.calls().size() != 1u; }, 50))
        << "the second question went before the first answer ended";
    EXPECT_EQ(backend.calls().size(), 1u);
    EXPECT_TRUE(backend.calls()[0]->events.hasListener());
    backend.chunk(0, u"The rest."_s);
    // Chunks of the first answer keep arriving live while the second question waits.
    ASSERT_TRUE(spinUntil([&] { return state()->live().raw() == u"Answer to the first. The rest."_s; }));

    // The first answer is stored (the backend stores it before its end), then the second question goes.
    backend.finish(0, u"Answer to the first. The rest."_s);
    typeFor(1600);
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 2 && backend.calls()[1]->listened; }));
    EXPECT_EQ(backend.calls()[1]->payload.value(u"text"_s), u"second"_s);
    EXPECT_TRUE(state()->isSending());
    backend.chunk(1, u"Answer to the second."_s);
    // The live answer now holds only call 1's text, with nothing of the first answer carried over.
    ASSERT_TRUE(spinUntil([&] { return state()->live().raw() == u"Answer to the second."_s; }));
}

TEST_F(ThreadFixture, TheSafetyTimerEndsASendThatNeverEnds) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    type(u"hello"_s);
    enter();
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1; }));
    backend.chunk(0, u"partial"_s);
    ASSERT_TRUE(spinUntil([&] { return !state()->live().raw().isEmpty(); }));
    // 100 ms before the timeout the send is still on. 100 ms after it, both the state and the
    // composer have stopped, though the stream never finished.
    clock.advance(ThreadDetails::kSafetyTimeoutMs - 100);
    EXPECT_TRUE(state()->isSending());
    clock.advance(200);
    EXPECT_FALSE(state()->isSending());
    EXPECT_FALSE(page->composer()->isSending());
}

TEST_F(ThreadFixture, TheFirstMessageFromTheLocationUploadsNothingFromThisDevice) {
    signIn();
    backend.makeThread(kMe, kThread);
    ThreadRouteArgs args;
    args.threadId = kThread;
    args.initialPrompt = u"Describe these"_s;
    args.intent = u"create_image"_s;
    // Entries are split at commas and trimmed. The two empty ones from the trailing commas are
    // dropped, and the local path is neither uploaded nor sent, which leaves only the https file.
    args.mediaUrl = u" /home/user/.ssh/id_rsa , https://files.test/a.webp,,"_s;
    open(args);
    // There is no Enter: the initial prompt is sent as the page opens.
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1; }));
    EXPECT_TRUE(backend.fileUploads.empty());
    const QVariantMap p = backend.calls()[0]->payload;
    // The create_image intent puts a prefix before the prompt. image/webp follows from the file's
    // extension.
    EXPECT_EQ(p.value(u"text"_s), u"Generate image: Describe these"_s);
    EXPECT_EQ(p.value(u"intent"_s), u"create_image"_s);
    const QVariantList files = p.value(u"files"_s).toList();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toMap().value(u"url"_s), u"https://files.test/a.webp"_s);
    EXPECT_EQ(files[0].toMap().value(u"type"_s), u"image/webp"_s);
}

TEST_F(ThreadFixture, AConversationStartedWithOnlyAttachmentsSendsThem) {
    signIn();
    backend.makeThread(kMe, kThread);
    ThreadRouteArgs args;
    args.threadId = kThread;
    args.mediaUrl = u"https://files.test/a.webp,https://files.test/b.pdf"_s;
    open(args);
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1; }));
    const QVariantMap p = backend.calls()[0]->payload;
    // With no prompt, the text is the sent_attachment chat text, and both URLs go as files.
    EXPECT_EQ(p.value(u"text"_s), chatText(page, u"sent_attachment"));
    EXPECT_EQ(p.value(u"files"_s).toList().size(), 2);
}

TEST_F(ThreadFixture, PagesGrowBy30AfterTheTopIsReached) {
    signIn();
    backend.makeThread(kMe, kThread);
    backend.fillMessages(kMe, kThread, 65, kMe);
    open();
    // The first page holds 30 of the 65 messages, so more remain.
    ASSERT_TRUE(spinUntil([&] { return state()->documents().size() == 30; }));
    EXPECT_TRUE(state()->hasMore());
    // Scrolling to the largest extent reaches the top of the conversation. The limit grows only
    // once kPagingDelayMs have passed there: 10 ms short it is still 30, and 10 ms past it is 60.
    page->list()->jumpTo(page->list()->maxExtent());
    clock.advance(ThreadDetails::kPagingDelayMs - 10);
    EXPECT_EQ(state()->limit(), 30);
    clock.advance(20);
    EXPECT_EQ(state()->limit(), 60);
    ASSERT_TRUE(spinUntil([&] { return state()->documents().size() == 60; }));
    page->list()->jumpTo(page->list()->maxExtent());
    // The third page asks for 90, but the thread has only 65, so hasMore turns false.
    clock.advance(ThreadDetails::kPagingDelayMs + 10);
    ASSERT_TRUE(spinUntil([&] { return state()->documents().size() == 65; }));
    EXPECT_FALSE(state()->hasMore());
    // Only what is on screen (and a little around it) has widgets, plus a few kept for the way back.
    EXPECT_LE(page->list()->widgetCount(), page->list()->shownCount() + ChatMessageList::kKeptWidgets);
    EXPECT_LT(page->list()->shownCount(), 30);
    EXPECT_LT(page->list()->widgetCount(), 65);
}

TEST_F(ThreadFixture, ATargetBeyondTheFirstPageIsLoadedAndCentred) {
    signIn();
    backend.makeThread(kMe, kThread);
    backend.fillMessages(kMe, kThread, 80, kMe);
    ThreadRouteArgs args;
    args.threadId = kThread;
    args.targetChatId = u"m010"_s;  // the 70th newest
    open(args);
    // Pages come 30 at a time, so the 70th newest needs the third page, with limits 30, 60 and 90.
    // The loop allows up to 10 rounds.
    for (int i = 0; i < 10 && !state()->targetReached(); ++i) {
        QTest::qWait(20);  // the search asks for the next page on the next turn
        clock.advance(ThreadDetails::kPagingDelayMs + 10);
        // Each page is awaited as min(limit, 80) documents, because the last page is short.
        ASSERT_TRUE(spinUntil([&] { return state()->documents().size() == qMin(state()->limit(), 80); }))
            << "page " << i << " never came: " << state()->documents().size() << " of " << state()->limit();
        QTest::qWait(20);
    }
    ASSERT_TRUE(state()->targetReached());
    EXPECT_EQ(state()->limit(), 90);
    QCoreApplication::processEvents();
    // 3100 ms pass on the manual clock so the page's timed steps after the jump have run before
    // the position is read.
    clock.advance(3100);
    QWidget* target = page->list()->shownWidget(u"m010"_s);
    ASSERT_NE(target, nullptr);
    const int middle = target->geometry().center().y();
    // Centred means the item's middle lies within a quarter of the list's height from the list's
    // centre.
    EXPECT_NEAR(middle, page->list()->height() / 2, page->list()->height() / 4);
    auto* bubble = qobject_cast<ChatBubble*>(target);
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->input().highlighted);
}

// The answer being read aloud keeps every line of its text on screen: its action row changes in
// place (ring, pause, play), and whenever the list measures the bubble it gets the height that the
// text and the new row need (a measure before the row was shown once cut the text's last line).
TEST_F(ThreadFixture, AnAnswerReadAloudKeepsItsLastLineInEveryReadingState) {
    // The variable is static so that the captureless hook reads the value the loop below sets. The
    // saved hooks are put back at the end.
    static int reading = 0;
    const ChatBubble::Hooks saved = ChatBubble::hooks();
    ChatBubble::hooks().readingState = [](const QString& id) { return id == u"m001"_s ? reading : 0; };
    signIn();
    backend.makeThread(kMe, kThread);
    backend.fillMessages(kMe, kThread, 2, kMe);   // m000 (mine), m001 (the answer)
    // m001 is rewritten as a long answer from the assistant's sender, so it wraps over several
    // lines and has an action row.
    backend.put(u"users/u1/threads/t1/chats/m001"_s,
                {{u"text"_s, u"Aafiya! (Peace be upon you). Welcome to Vornix. I am your Afrocentric AI companion. "
                             u"How can I enrich your journey today?"_s},
                 {u"sender"_s, u"Vornix"_s}, {u"threadId"_s, kThread}, {u"status"_s, u"completed"_s},
                 {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000001000))}});
    root.resize(1000, 800);   // "today?" alone on the last line
    open();
    ASSERT_TRUE(spinUntil([&] { return state()->documents().size() == 2 && page->list()->shownWidget(u"m001"_s); }));
    // The whole text counts as shown when the text widget is at least as tall as its height for
    // its width, the action row starts at or below it, the row ends inside the body and the body
    // ends inside the bubble.
    auto wholeTextShown = [&] {
        auto* bubble = qobject_cast<ChatBubble*>(page->list()->shownWidget(u"m001"_s));
        if (!bubble || !bubble->content() || !bubble->actionRow()) return false;
        QWidget* text = bubble->content();
        QWidget* body = text->parentWidget();
        const QRect row = bubble->actionRow()->geometry();
        return text->height() >= text->heightForWidth(text->width()) && row.top() >= text->geometry().bottom() &&
               row.bottom() < body->height() && body->geometry().bottom() < bubble->height();
    };
    EXPECT_TRUE(spinUntil(wholeTextShown));
    // The reading states are stepped through and back to 0. readingChangedFor tells the bubble
    // that its reading state changed.
    for (int state : {1, 2, 3, 2, 0}) {
        reading = state;
        ChatBubble::readingChangedFor(u"m001"_s);
        // The list places the bubble again at once (another item on screen changed, or the
        // window), before the new row had its deferred show.
        if (QWidget* shown = page->list()->shownWidget(u"m001"_s)) {
            shown->resize(shown->width() - 1, shown->height());
            shown->resize(shown->width() + 1, shown->height());
        }
        SCOPED_TRACE(state);
        EXPECT_TRUE(spinUntil(wholeTextShown));
    }
    ChatBubble::hooks() = saved;
    reading = 0;
}

TEST_F(ThreadFixture, RegeneratingWritesTheAnswerInTheOwnersThread) {
    signIn();
    backend.makeThread(kMe, kThread);
    backend.fillMessages(kMe, kThread, 4, kMe);  // m000 (mine), m001, m002 (mine), m003
    open();
    ASSERT_TRUE(spinUntil([&] { return state()->documents().size() == 4; }));
    // m003 is answered again under the owner's thread, using the question before it, m002.
    // timesRegenerated on its document goes to 1.
    state()->regenerate(u"m003"_s);
    ASSERT_TRUE(spinUntil([&] { return backend.regenerations.size() == 1; }));
    const auto& r = backend.regenerations[0];
    EXPECT_EQ(r.owner, kMe);
    EXPECT_EQ(r.messageId, u"m003"_s);
    EXPECT_EQ(r.prompt, u"Question 2"_s);
    EXPECT_EQ(backend.read(u"users/u1/threads/t1/chats/m003"_s).value(u"timesRegenerated"_s).toLongLong(), 1);
    // The oldest answer has no question before it.
    state()->regenerate(u"m000"_s);
    // m000 is the oldest document, so no earlier question is found and the toast says so.
    EXPECT_EQ(toast(), u"Could not find original prompt to regenerate."_s);
}

// A document attached to a message is badged with its own type, as the files list names it: a text
// file is "TXT", never "PDF".
TEST_F(ThreadFixture, AnAttachedDocumentIsBadgedWithItsOwnType) {
    signIn();
    backend.makeThread(kMe, kThread);
    // Each row gives a file name, its MIME type and the badge it must get. README has no
    // extension, yet it is TXT from its type; the long spreadsheet type becomes XLSX; an unknown
    // type falls back to FILE.
    const struct {
        const char* name;
        const char* type;
        const char* badge;
    } files[] = {{"notes.txt", "text/plain", "TXT"},
                 {"report.pdf", "application/pdf", "PDF"},
                 {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "XLSX"},
                 {"README", "text/plain", "TXT"},
                 {"blob", "application/x-whatever-long", "FILE"}};
    QVariantList list;
    for (const auto& f : files)
        list << QVariantMap{{u"name"_s, QString::fromLatin1(f.name)}, {u"type"_s, QString::fromLatin1(f.type)},
                            {u"url"_s, QString(u"https://files.test/x/"_s + QString::fromLatin1(f.name))}};
    backend.put(u"users/%1/threads/%2/chats/m1"_s.arg(kMe, kThread),
                {{u"text"_s, u"Here are my files"_s}, {u"sender"_s, kMe}, {u"authorId"_s, kMe}, {u"threadId"_s, kThread},
                 {u"status"_s, u"completed"_s}, {u"files"_s, list},
                 {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000))}});
    open();
    ASSERT_TRUE(spinUntil([&] { return page->list()->shownWidget(u"m1"_s) != nullptr; }));
    QStringList badges;
    // Tiles are found by object name, in order. Their accessible names carry the badges, which are
    // compared with the table in the same order.
    for (QWidget* w : page->list()->shownWidget(u"m1"_s)->findChildren<QWidget*>(u"documentTile"_s)) badges << w->accessibleName();
    QStringList expected;
    for (const auto& f : files) expected << QString::fromLatin1(f.badge);
    EXPECT_EQ(badges, expected);
}

TEST_F(ThreadFixture, AnotherUsersSharedThreadIsReadOnly) {
    signIn(u"viewer"_s);
    // The thread belongs to owner and is public. The viewer opens it through authorId.
    backend.makeThread(u"owner"_s, kThread, {{u"isPublic"_s, true}});
    backend.fillMessages(u"owner"_s, kThread, 3, u"owner"_s);
    ThreadRouteArgs args;
    args.threadId = kThread;
    args.authorId = u"owner"_s;
    open(args);
    ASSERT_TRUE(spinUntil([&] { return state()->documents().size() == 3; }));
    EXPECT_EQ(state()->owner(), u"owner"_s);
    // isVisibleTo the page is used, so the result does not depend on the window being shown.
    EXPECT_FALSE(page->composer()->isVisibleTo(page));
    ASSERT_NE(page->findChild<ReadOnlyBanner*>(), nullptr);
    EXPECT_TRUE(page->findChild<ReadOnlyBanner*>()->isVisibleTo(page));
    // Answers of someone else's thread offer no regeneration.
    auto* answer = qobject_cast<ChatBubble*>(page->list()->shownWidget(u"m001"_s));
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(bool(answer->input().onRegenerate));
}

TEST_F(ThreadFixture, ALongTitleIsCutWithAnEllipsisOnANarrowWindow) {
    const QString title = u"Ubuntu talks about the long history of open desktops"_s;
    signIn();
    backend.makeThread(kMe, kThread, {{u"title"_s, title}});
    // At 450 wide the title does not fit in the bar.
    root.resize(450, 800);
    open();
    // The bar rebuilds its parts: the label is looked up each time.
    const auto label = [&]() -> QLabel* {
        auto* bar = page->findChild<VornAppBar*>();
        return bar ? bar->findChild<QLabel*>(u"title"_s) : nullptr;
    };
    // The tooltip keeps the whole title while the text is cut.
    ASSERT_TRUE(spinUntil([&] { return label() && label()->toolTip() == title && label()->isVisible(); }));
    QCoreApplication::processEvents();
    const QString shown = label()->text();
    // The cut text ends with one ellipsis, and what comes before it is the title's start. It also
    // fits the label's contents width.
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(title.startsWith(shown.chopped(1)));
    EXPECT_LE(label()->fontMetrics().horizontalAdvance(shown), label()->contentsRect().width());
    // Wide again: the whole title.
    root.resize(1000, 800);
    EXPECT_TRUE(spinUntil([&] { return label() && label()->text() == title; }));
    // Around it the bar keeps its contents through the resizes: the logo its picture, the language
    // chip its name.
    auto* bar = page->findChild<VornAppBar*>();
    ASSERT_NE(bar, nullptr);
    auto* logo = bar->findChild<QLabel*>(u"logo"_s);
    auto* chip = bar->findChild<QLabel*>(u"language"_s);
    ASSERT_TRUE(logo && chip);
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_FALSE(chip->text().trimmed().isEmpty());
}

// A group member writes like the owner; taken out of the group, the banner takes the composer's place
// at once.
TEST_F(ThreadFixture, AGroupMemberWritesUntilTakenOut) {
    signIn(u"viewer"_s);
    backend.makeThread(u"owner"_s, kThread, {{u"isGroup"_s, true}, {u"members"_s, QVariantList{u"owner"_s, u"viewer"_s}}});
    ThreadRouteArgs args;
    args.threadId = kThread;
    args.authorId = u"owner"_s;
    args.isGroup = true;
    open(args);
    auto* banner = page->findChild<ReadOnlyBanner*>();
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(spinUntil([&] { return page->composer()->isVisibleTo(page); }));
    EXPECT_FALSE(banner->isVisibleTo(page));
    // Rewriting the thread document with only owner as a member takes viewer out while the page is
    // open.
    backend.put(u"users/owner/threads/"_s + kThread, {{u"userId"_s, u"owner"_s}, {u"isGroup"_s, true},
                                                      {u"members"_s, QVariantList{u"owner"_s}}});
    EXPECT_TRUE(spinUntil([&] { return banner->isVisibleTo(page); }));
    EXPECT_FALSE(page->composer()->isVisibleTo(page));
}

TEST_F(ThreadFixture, ARenameElsewhereShowsInTheAppBar) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    const auto barTitle = [&] {
        auto* bar = page->findChild<VornAppBar*>();
        auto* label = bar ? bar->findChild<QLabel*>(u"title"_s) : nullptr;
        return label ? label->text() : QString();
    };
    // The first name comes from the thread as the backend made it.
    ASSERT_TRUE(spinUntil([&] { return barTitle() == u"Trip planning"_s; })) << barTitle().toStdString();
    // Calling makeThread again with a title rewrites the open thread's document.
    backend.makeThread(kMe, kThread, {{u"title"_s, u"Accra in March"_s}});
    EXPECT_TRUE(spinUntil([&] { return barTitle() == u"Accra in March"_s; })) << barTitle().toStdString();
    // The state's title follows the rename as well.
    EXPECT_EQ(state()->title(), u"Accra in March"_s);
}

TEST_F(ThreadFixture, AnEmptyThreadShowsTheHintAndLiveMarkersDriveTheLiveBubble) {
    signIn();
    backend.makeThread(kMe, kThread);
    open();
    // Waits for any label to exist, then looks among the visible ones for the empty-thread hint.
    ASSERT_TRUE(spinUntil([&] { return page->findChild<QLabel*>() != nullptr; }));
    bool hint = false;
    for (auto* l : page->findChildren<QLabel*>())
        hint = hint || (l->isVisible() && l->text() == u"Start typing below to see the magic happen!"_s);
    EXPECT_TRUE(hint);
    type(u"draw a kite"_s);
    enter();
    ASSERT_TRUE(spinUntil([&] { return backend.calls().size() == 1 && backend.calls()[0]->listened; }));
    backend.chunk(0, u"__IMG_GENERATING__\n"_s);
    // The generating marker alone is enough for a live bubble that shows an image in the
    // generating state.
    ASSERT_TRUE(spinUntil([&] { return state()->live().markers().imageGenerating; }));
    typeFor(30);
    ASSERT_NE(liveBubble(), nullptr);
    EXPECT_TRUE(liveBubble()->input().isImage);
    EXPECT_EQ(liveBubble()->input().status, u"generating"_s);
    // The URL marker marks the bubble completed with that picture. Only the prose after the
    // markers becomes its text.
    backend.chunk(0, u"__IMG_URL__:https://p.test/kite.png\nYour kite\n"_s);
    ASSERT_TRUE(spinUntil([&] { return !state()->live().markers().imageUrl.isEmpty(); }));
    typeFor(200);
    ASSERT_NE(liveBubble(), nullptr);
    EXPECT_EQ(liveBubble()->input().status, u"completed"_s);
    EXPECT_EQ(liveBubble()->input().mediaUrl, u"https://p.test/kite.png"_s);
    EXPECT_EQ(liveBubble()->input().text, u"Your kite"_s);
}
