// Offscreen pictures of a long mixed conversation, light and dark, wide and narrow (run by hand):
//   chat_thread_shots <folder>
#include "app/providers/providers.h"
#include "kit/state/provider_container.h"
#include "kit/widgets/network_image_cache.h"
#include "kit/widgets/text_controller.h"
#include "pages/chat/chat_message_list.h"
#include "pages/chat/thread_details.h"
#include "pages/chat/thread_details_state.h"
#include "docstore/timestamp.h"
#include "tests/app/core/app_test_support.h"
#include "tests/app/pages/chat/chat_test_backend.h"
#include "tests/kit/widgets/test_media_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Pumps the event loop for a span of wall-clock time rather than a fixed number of passes, so
// timers, image replies and layout passes queued during that span all get to run. Each
// processEvents call returns after at most 10 ms, so the elapsed time is checked often.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Gives message i a creation time one minute after message i-1, counted from a fixed base, so
// createdAt order matches the order of insertion. For example, i = 3 gives the base plus 180000
// ms.
QVariant at(int i) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000 + i * 60000)); }

// Seeds thread t1 of user u1 with user messages and answers in turn: markdown with a heading,
// list, formula and table; two attachments; a code block with a like; a generated image; a video
// still generating; and a plain answer. Media addresses come from the local server, so pictures
// load offscreen.
void fill(chat_test::ChatTestBackend& b, test_support::MediaServer& media) {
    b.makeThread(u"u1"_s, u"t1"_s, {{u"title"_s, u"Weekend in Accra"_s}});
    const QString base = u"users/u1/threads/t1/chats/"_s;
    int i = 0;
    // Both lambdas capture i by reference and post-increment it only in the put call, after at(i)
    // has been read, so a message's id suffix and its timestamp share one index: c00 with at(0),
    // then c01 with at(1). Padding to two digits keeps lexical id order equal to numeric order
    // below 100.
    auto user = [&](const QString& text, const QVariantList& files = {}) {
        QVariantMap d{{u"text"_s, text}, {u"sender"_s, u"u1"_s}, {u"status"_s, u"completed"_s}, {u"createdAt"_s, at(i)}};
        if (!files.isEmpty()) d.insert(u"files"_s, files);
        b.put(base + u"c%1"_s.arg(i++, 2, 10, QChar(u'0')), d);
    };
    // Starts from the answer defaults, and insert replaces any existing key, so extra can override
    // a default. The video answer uses this to change status to generating.
    auto answer = [&](const QVariantMap& extra) {
        QVariantMap d{{u"sender"_s, u"Vornix"_s}, {u"status"_s, u"completed"_s}, {u"createdAt"_s, at(i)}, {u"threadId"_s, u"t1"_s}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) d.insert(it.key(), it.value());
        b.put(base + u"c%1"_s.arg(i++, 2, 10, QChar(u'0')), d);
    };
    user(u"Plan a weekend in Accra with live music #travel @friends https://example.com/guide"_s);
    answer({{u"text"_s,
             u"## A weekend in Accra\n\nHere is a plan with **music**, food and the coast:\n\n"
             u"- **Friday**: highlife at a rooftop bar in Osu\n- **Saturday**: Makola market, then Labadi beach\n"
             u"- **Sunday**: the Arts Centre and a jollof tasting\n\nBudget per day is about $$c = 3 \\times 150$$ cedis.\n\n"
             u"| Day | Area | Music |\n|---|---|---|\n| Fri | Osu | Highlife |\n| Sat | Labadi | Afrobeats |\n"_s}});
    user(u"Here is a photo of the place we stayed"_s,
         {QVariantMap{{u"url"_s, media.url(u"room.png"_s)}, {u"name"_s, u"room.png"_s}, {u"type"_s, u"image/png"_s}},
          QVariantMap{{u"url"_s, media.url(u"notes.pdf"_s)}, {u"name"_s, u"notes.pdf"_s}, {u"type"_s, u"application/pdf"_s}}});
    answer({{u"text"_s, u"Lovely room! A script to split the costs:\n\n```python\ndef split(total, people):\n    return round(total / people, 2)\n\nprint(split(450, 3))\n```\n"_s},
            {u"likedBy"_s, QVariantList{u"u1"_s}}});
    user(u"Generate image: a sunset over the Jamestown lighthouse"_s);
    answer({{u"text"_s, u"Here is your Afrocentric generated artwork: \"a sunset over the Jamestown lighthouse\""_s},
            {u"isImage"_s, true}, {u"generatedImage"_s, media.url(u"sunset.png"_s)}, {u"mediaUrl"_s, media.url(u"sunset.png"_s)}});
    user(u"And a short video of the market"_s);
    answer({{u"text"_s, u"Scribing African cinema presentation..."_s}, {u"isVideo"_s, true}, {u"status"_s, u"generating"_s},
            {u"sender"_s, u"Vornix"_s}});
    user(u"What should I pack?"_s);
    answer({{u"text"_s, u"Light clothes, sunscreen, a hat and comfortable sandals. Evenings are warm, so a linen shirt is plenty."_s},
            {u"videoOutcome"_s, u"none"_s}});
}

// Builds a fresh provider container, fake backend and root view for each picture set, so no state
// carries over from one theme or width to the next. The auth source and gateway are installed
// before sign-in and before the page exists, and are reset to null only after the page has been
// deleted.
void shoot(const QString& dir, bool dark, QSize size, test_support::MediaServer& media) {
    kit::ProviderContainer container;
    kit::ProviderScope scope(&container);
    chat_test::ChatTestBackend backend;
    setAuthStateSource(&backend.auth());
    setConversationGateway(&backend);
    backend.auth().signIn(u"u1"_s);
    backend.put(u"users/u1"_s, {{u"allowConsent"_s, true}});
    // Called for its effect only, after sign-in and inside this scope. The returned value is
    // dropped.
    authStateProvider();
    fill(backend, media);
    testsupport::RootView root(size, dark);
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    ThreadRouteArgs args;
    args.threadId = u"t1"_s;
    auto* page = new ThreadDetails(args, &root);
    layout->addWidget(page);
    root.show();
    settle(800);
    // The tag joins theme and width, for example dark_600, so each run's three files get distinct
    // names such as thread_dark_600.png.
    const QString tag = u"%1_%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(size.width());
    root.grab().save(dir + u"/thread_"_s + tag + u".png"_s);
    // The picture taken at the maximum extent is saved as the top view. jumpTo(0) then puts the
    // list back where it started before the live message is sent.
    page->list()->jumpTo(page->list()->maxExtent());
    settle(500);
    root.grab().save(dir + u"/thread_top_"_s + tag + u".png"_s);
    page->list()->jumpTo(0);
    // A live answer streaming in.
    page->state()->controller()->setText(u"Any tips for the beach?"_s);
    page->state()->handleSendMessage({}, std::nullopt, false);
    settle(300);
    // Streams partial text into the newest recorded call, at index size minus one, which is the
    // one the send just made. The text ends inside a list item, so the picture shows an answer
    // still arriving.
    backend.chunk(int(backend.calls().size()) - 1, u"Go early in the morning. **Labadi** gets busy after noon, and the waves are strong,\n- bring"_s);
    settle(1200);
    root.grab().save(dir + u"/thread_live_"_s + tag + u".png"_s);
    // Deleted explicitly while the root, the backend and both hooks still exist. The hooks are
    // cleared afterwards, and the remaining locals are destroyed in reverse order on return.
    delete page;
    setConversationGateway(nullptr);
    setAuthStateSource(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, because the platform plugin is chosen then.
    // This lets windows render without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::loadResources();
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/tmp/thread_shots"_s;
    QDir().mkpath(dir);
    // Points the image cache at a temporary directory that is removed when main returns, so each
    // run fetches pictures from the local media server again.
    QTemporaryDir cache;
    kit::NetworkImageCache::instance().setDirectory(cache.path());
    test_support::MediaServer media;
    // Serves three assets under the names fill uses: two solid pictures of the given sizes and a
    // file that begins with a PDF header.
    media.putPicture(u"room.png"_s, QSize(400, 300), QColor(0xC08A5B));
    media.putPicture(u"sunset.png"_s, QSize(800, 450), QColor(0xF28C28));
    media.put(u"notes.pdf"_s, "application/pdf", "%PDF-1.4");
    // Four runs in all, light then dark, each at a wide and a narrow width, with three pictures
    // per run.
    for (bool dark : {false, true}) {
        shoot(dir, dark, QSize(1200, 900), media);
        shoot(dir, dark, QSize(600, 900), media);
    }
    return 0;
}
