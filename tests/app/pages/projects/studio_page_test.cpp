// The image studio against the embedded backend: starting picture conversations (guest sign-in, the
// prompt, attachments only, a second Enter, a failure giving everything back), a style chosen after
// typing, My Images read at every visit and opening threads under their owners, the wheel at rest.
#include "app/components/chat/custom_chat_box.h"
#include "app/components/dashboard/rotating_wheel.h"
#include "app/pages/images/card_row.h"
#include "app/pages/images/choose_image_template_modal.h"
#include "app/pages/images/dashboard_image.h"
#include "app/services/auth_service.h"
#include "backend/docstore/document_store.h"
#include "backend/docstore/timestamp.h"
#include "kit/async/task.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/sized_image_cache.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using dashboard_test::NamedPage;

class StudioTest : public dashboard_test::DashboardBackendFixture {
protected:
    void start() {
        std::vector<kit::RouteNode> routes;
        // The studio route is named by its own path, and its page is the real DashboardImage that
        // every test drives.
        routes.push_back(kit::RouteNode::route(u"/app/images"_s, [](const kit::RouteState&) { return new DashboardImage; },
                                               kit::PageKind::Plain)
                             .named(u"/app/images"_s));
        // The thread route builds only a NamedPage titled "Thread", so the tests see where the
        // studio navigates without loading a conversation; threadId() reads back the ":threadId"
        // segment.
        routes.push_back(kit::RouteNode::route(u"/app/threads/:threadId"_s,
                                               [](const kit::RouteState&) { return new NamedPage(u"Thread"_s); },
                                               kit::PageKind::Plain)
                             .named(u"thread"_s));
        // Every StudioTest starts at /app/images in a 1280 × 900 window.
        open(std::move(routes), u"/app/images"_s, QSize(1280, 900));
        // The assignment inside the poll is what sets studio. It stays null if the DashboardImage
        // never becomes the top page within the wait.
        ASSERT_TRUE(spinUntil([&] { return (studio = qobject_cast<DashboardImage*>(router->rootNavigator()->topPage())) != nullptr; }))
            << "the studio page never came to the top";
    }
    // Returns true once the location is under /app/threads/, which is where both starting a
    // conversation and opening a card lead. It returns false if that never happens within the
    // wait.
    bool opened() { return spinUntil([&] { return router->location().startsWith(u"/app/threads/"_s); }); }
    // Gives nullopt when the current location has no such query key, which the tests use to prove
    // a parameter was left out.
    std::optional<QString> query(const QString& key) { return router->currentState().query(key); }
    QString threadId() { return router->currentState().pathParameter(u"threadId"_s); }
    // Reads with the admin context, so the count does not depend on the signed-in user's access
    // rules. It counts only the documents directly in that user's threads collection.
    int threadCount(const QString& uid) {
        return int(backend().documentStore().runQuery(docstore::AuthContext::admin(),
                                                      docstore::Query::collection(u"users/%1/threads"_s.arg(uid))).size());
    }
    // Sends as a user pressing Enter would: the text goes into the controller first, then
    // handleSend reads it from there.
    void send(const QString& text) {
        studio->controller().setText(text);
        studio->composer()->handleSend();
    }
    // Null until start() finds the page on top.
    DashboardImage* studio = nullptr;
};

// Nobody signs in before start(), so the user that the check after opened() finds must have been
// created by the send itself.
TEST_F(StudioTest, AGuestIsSignedInAndThePromptAsksForAPicture) {
    start();
    send(u"a lion at dawn"_s);
    ASSERT_TRUE(opened());
    ASSERT_TRUE(AuthService::getUser().has_value());
    const QString uid = AuthService::getUser()->uid;
    // The thread document stores the prompt with the picture prefix, the same text
    // studiorules::firstPrompt gives for the "create_image" intent.
    EXPECT_EQ(document(u"users/%1/threads/%2"_s.arg(uid, threadId())).value(u"firstPrompt"_s).toString(),
              u"Generate image: a lion at dawn"_s);
    EXPECT_EQ(query(u"initialPrompt"_s), u"Generate image: a lion at dawn"_s);
    EXPECT_EQ(query(u"intent"_s), u"create_image"_s);
    // A studio conversation belongs to no project, so the location carries no projectId at all.
    EXPECT_FALSE(query(u"projectId"_s).has_value());
}

TEST_F(StudioTest, AnAttachmentAloneAsksForAPictureOnce) {
    // Signing in a member first puts the new thread under a known uid, which threadCount reads at
    // the end.
    const QString uid = signInMember(u"ada@example.org"_s);
    start();
    // With no text and one attachment, the prompt is only the prefix ("Generate image: "), and the
    // attachment URL travels as mediaUrl.
    studio->composer()->addAttachment(u"https://files.test/me.png"_s, u"me.png"_s);
    studio->composer()->handleSend();
    studio->controller().setText(u"again"_s);   // a second Enter while the first is on its way
    // This second send must be ignored while the first start is still running; the single thread
    // counted below shows that.
    studio->composer()->handleSend();
    ASSERT_TRUE(opened());
    EXPECT_EQ(query(u"initialPrompt"_s), u"Generate image: "_s);
    EXPECT_EQ(query(u"mediaUrl"_s), u"https://files.test/me.png"_s);
    // Gives any stray second start time to write its thread before the count.
    spin(100);
    EXPECT_EQ(threadCount(uid), 1);
}

TEST_F(StudioTest, AFailedStartGivesTheDescriptionAndPictureBack) {
    signInMember(u"ada@example.org"_s);
    start();
    ImageStyle style{u"Pop Art"_s, u"pop_art"_s, u"https://files.test/pop.png"_s};
    studio->controller().setText(u"a lion at dawn"_s);
    // Choosing a style does two things: it rewrites the typed text through the style prefix, and
    // it attaches the style's picture. That is why exactly one attachment is expected next.
    studio->onStyleSelected(style, style.image, style.name);
    EXPECT_EQ(studio->controller().text(), u"Generate image in Pop Art style: a lion at dawn"_s) << "the description stays";
    ASSERT_EQ(studio->composer()->attachments().size(), 1);
    // With the store down, the thread write fails and the send takes its error path.
    takeStoreDown();
    studio->composer()->handleSend();
    // Waits for both the busy flag to clear and a toast to appear, so the checks below see the
    // page after the failure has been handled.
    ASSERT_TRUE(spinUntil([&] { return !studio->isBusy() && !toastText().isEmpty(); }));
    EXPECT_TRUE(toastText().startsWith(u"Failed to start chat: "_s));
    // After the failure the text, the attachment and the location are all as they were before the
    // send.
    EXPECT_EQ(studio->controller().text(), u"Generate image in Pop Art style: a lion at dawn"_s);
    EXPECT_EQ(studio->composer()->attachments().size(), 1);
    EXPECT_EQ(router->location(), u"/app/images"_s);
}

TEST_F(StudioTest, DismissingTheStyleDialogChangesNothing) {
    signInMember(u"ada@example.org"_s);
    // A style document in the "image styles" collection, with the same name, key and image fields
    // as ImageStyle.
    putDocument(u"image styles/pop_art"_s, {{u"name"_s, u"Pop Art"_s}, {u"key"_s, u"pop_art"_s}, {u"image"_s, u"https://files.test/pop.png"_s}});
    start();
    // The style list fills from the store after the page opens, so index 0 exists only after this
    // wait.
    ASSERT_TRUE(spinUntil([&] { return !studio->styleList().isEmpty(); }));
    studio->controller().setText(u"a fox"_s);
    // _chooseStyle returns a task; detaching it lets the dialog stay open while the test clicks in
    // it.
    kit::detach(studio->_chooseStyle(0));
    auto* dialog = waitFor<ChooseImageTemplateModal>(u"ChooseImageTemplateModal"_s);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(reinterpret_cast<QWidget*>(dialog->cancelButton()), Qt::LeftButton);
    spin(100);
    // Cancelling leaves the typed text as it was and adds no attachment, unlike onStyleSelected.
    EXPECT_EQ(studio->controller().text(), u"a fox"_s);
    EXPECT_TRUE(studio->composer()->attachments().isEmpty());
}

TEST_F(StudioTest, MyImagesAreReadAtEveryVisitAndOpenUnderTheirOwner) {
    const QString owner = signInMember(u"bo@example.org"_s);
    // The member signed in last, ada, is the current user; bo only owns the group thread.
    const QString me = signInMember(u"ada@example.org"_s);
    const QVariant t1 = QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000));
    // t2 is 100 000 ms after t1, so chat b is the newer picture and comes first in imageList.
    const QVariant t2 = QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000100000));
    putDocument(u"users/%1/threads/mine"_s.arg(me), {{u"userId"_s, me}, {u"members"_s, QVariantList{me}}});
    putDocument(u"users/%1/threads/mine/chats/a"_s.arg(me),
                {{u"authorId"_s, me}, {u"isImage"_s, true}, {u"generatedImage"_s, u"https://files.test/a.png"_s}, {u"createdAt"_s, t1}});
    // The group thread lives under the owner's path, but ada is a member and wrote chat b, so b
    // counts among ada's images.
    putDocument(u"users/%1/threads/group"_s.arg(owner), {{u"userId"_s, owner}, {u"isGroup"_s, true}, {u"members"_s, QVariantList{owner, me}}});
    putDocument(u"users/%1/threads/group/chats/b"_s.arg(owner),
                {{u"authorId"_s, me}, {u"isImage"_s, true}, {u"generatedImage"_s, u"https://files.test/b.png"_s}, {u"createdAt"_s, t2}});
    start();
    ASSERT_TRUE(spinUntil([&] { return studio->imageList().size() == 2; }));
    EXPECT_TRUE(studio->myImages()->isVisible());
    studio->openImage(0);   // the newest: in the other owner's group
    ASSERT_TRUE(opened());
    EXPECT_EQ(threadId(), u"group"_s);
    // The thread is under another user's path, so the location names that owner as authorId, as
    // studiorules::imageLocation does for a different threadOwnerId.
    EXPECT_EQ(query(u"authorId"_s), owner);
    EXPECT_EQ(query(u"targetChatId"_s), u"b"_s);
    EXPECT_FALSE(studio->wheel()->isTurning()) << "the wheel rests while the page is hidden";

    // Chat c is written while the studio is hidden, and its time is later than both t1 and t2. It
    // can only show up if the page reads the store again when it comes back.
    putDocument(u"users/%1/threads/mine/chats/c"_s.arg(me), {{u"authorId"_s, me}, {u"isImage"_s, true},
                                                           {u"generatedImage"_s, u"https://files.test/c.png"_s},
                                                           {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000200000))}});
    // Popping the thread route returns to the same studio page, which then reads My Images again.
    router->pop();
    ASSERT_TRUE(spinUntil([&] { return studio->imageList().size() == 3; })) << "coming back shows the new picture";
    EXPECT_TRUE(studio->wheel()->isTurning());
    // Index 0 is now chat c in ada's own thread, so the location carries no authorId.
    studio->openImage(0);
    ASSERT_TRUE(opened());
    EXPECT_EQ(threadId(), u"mine"_s);
    EXPECT_FALSE(query(u"authorId"_s).has_value());
}

TEST_F(StudioTest, MyImagesCardsShowTheirPicturesDecodedAtCardSize) {
    const QString me = signInMember(u"ada@example.org"_s);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"large.png"_s);
    // The picture is a 4:3 image much larger than a card.
    QImage large(1600, 1200, QImage::Format_RGB32);
    large.fill(Qt::red);
    ASSERT_TRUE(large.save(path));
    // generatedImage holds a local file path here, which the card's picture loads like a URL.
    putDocument(u"users/%1/threads/t/chats/c"_s.arg(me),
                {{u"authorId"_s, me}, {u"isImage"_s, true}, {u"generatedImage"_s, path},
                 {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000))}});
    // Empties the in-memory cache so the picture is decoded for this card, not reused from an
    // earlier decode.
    kit::SizedImageCache::instance().clearMemory();
    start();
    ASSERT_TRUE(spinUntil([&] { return studio->imageList().size() == 1 && studio->myImages()->card(0); }));
    auto* picture = studio->myImages()->card(0)->findChild<kit::CachedNetworkImage*>(u"rowPicture"_s);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(spinUntil([&] { return picture->state() == kit::CachedNetworkImage::State::Ready; }));
    // Covering the card's box, not the whole 1600 × 1200 picture.
    const QSize box = (QSizeF(picture->size()) * picture->devicePixelRatioF()).toSize();
    // KeepAspectRatioByExpanding gives the smallest 4:3 size that covers the box. For a 300 × 200
    // box the factor is max(300/1600, 200/1200) = 0.1875, giving 300 × 225.
    EXPECT_EQ(picture->image().size(), QSize(1600, 1200).scaled(box, Qt::KeepAspectRatioByExpanding));
    // A loose bound: the decoded width stays within twice CardRow::kCardWidth rather than the full
    // 1600.
    EXPECT_LE(picture->image().width(), 2 * CardRow::kCardWidth);
}

}  // namespace

namespace {

// A picture of the studio with both rows, light and dark, wide and narrow, for looking at (run by
// hand with --gtest_also_run_disabled_tests): /tmp/vornix-project-shots/studio-*.png.
TEST_F(StudioTest, DISABLED_Shots) {
    const QString me = signInMember(u"ada@example.org"_s);
    // mkpath creates the shots folder and its pics subfolder in one call.
    QDir().mkpath(u"/tmp/vornix-project-shots/pics"_s);
    // Six colours, one for each pair of style and picture written in the loop.
    const QColor colours[] = {QColor(0x327EFA), QColor(0xF59E0B), QColor(0x10B981), QColor(0xEF4444), QColor(0x8B5CF6), QColor(0x0EA5E9)};
    for (int i = 0; i < 6; ++i) {
        // Large, as generated pictures are: the cards show them decoded at their own size.
        QImage img(1024, 1024, QImage::Format_RGB32);
        QPainter p(&img);
        // A diagonal gradient from the colour to a lighter version of it, so each picture shows
        // visible shading.
        QLinearGradient g(0, 0, 1024, 1024);
        g.setColorAt(0, colours[i]);
        g.setColorAt(1, colours[i].lighter(160));
        p.fillRect(img.rect(), g);
        p.end();
        const QString path = u"/tmp/vornix-project-shots/pics/p%1.png"_s.arg(i);
        img.save(path);
        // Each generated file also serves as a style's image, so both rows show the same pictures.
        putDocument(u"image styles/s%1"_s.arg(i), {{u"name"_s, u"Style number %1"_s.arg(i)}, {u"key"_s, u"s%1"_s.arg(i)}, {u"image"_s, path}});
        // createdAt grows by i milliseconds, which gives the six chats a fixed newest-first order.
        putDocument(u"users/%1/threads/t/chats/c%2"_s.arg(me).arg(i),
                    {{u"authorId"_s, me}, {u"isImage"_s, true}, {u"generatedImage"_s, path},
                     {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000 + i))}});
    }
    // The thread document that the six chats above belong to.
    putDocument(u"users/%1/threads/t"_s.arg(me), {{u"userId"_s, me}, {u"members"_s, QVariantList{me}}});
    // Four passes in all: light and dark, each at 1280 and 600 wide.
    for (const bool dark : {false, true}) {
        for (const int width : {1280, 600}) {
            kit::SizedImageCache::instance().clearMemory();   // each pass starts with the pictures loading
            // Each pass opens a fresh window; the window and router are reset at the end of the
            // pass, so start() builds them again.
            start();
            window->resize(width, 900);
            window->setDark(dark);
            // Waits for the six pictures and at least the six styles written above before taking
            // any shot.
            ASSERT_TRUE(spinUntil([&] { return studio->imageList().size() == 6 && studio->styleList().size() >= 6; }))
                << "the catalogue never filled the page";
            const QString tag = u"%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width);
            // Before the pictures are decoded: the grey placeholders.
            window->grab().save(u"/tmp/vornix-project-shots/studio-loading-%1.png"_s.arg(tag));
            // Looked up again on every poll, because cards can be created while the rows fill.
            const auto pictures = [&] { return studio->findChildren<kit::CachedNetworkImage*>(u"rowPicture"_s); };
            // Only pictures in view must finish; hidden ones may stay Loading. The list must also
            // be non-empty, so the poll cannot pass before any card exists.
            ASSERT_TRUE(spinUntil([&] {
                for (auto* p : pictures())
                    if (p->isVisible() && p->state() == kit::CachedNetworkImage::State::Loading) return false;
                return !pictures().isEmpty();
            })) << "a picture in view never finished loading";
            // Runs the test clock 1000 ms forward in 50 ms steps, with the event loop spinning in
            // between, so time-driven changes settle before the final grab.
            for (int i = 0; i < 20; ++i) {
                clock.advance(50);
                spin(10);
            }
            window->grab().save(u"/tmp/vornix-project-shots/studio-%1.png"_s.arg(tag));
            // Drops this pass's window and router so the next start() begins from nothing.
            window.reset();
            router.reset();
        }
    }
}

}  // namespace
