// Offscreen pictures of the conversation components in both looks, for looking at (run by hand):
//   chat_shots <folder>
#include "app/services/gemini_live_service.h"
#include "app/services/read_aloud_service.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/chat_import.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/read_aloud_action.h"
#include "components/chat/vorn_app_bar.h"
#include "kit/async/task.h"
#include "kit/overlay/modal_route.h"
#include "kit/widgets/text_controller.h"
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/audio_player/host/audio_output.h"
#include "plugins/audio_player/host/audio_player_plugin.h"
#include "plugins/cloud_functions/protocol.h"
#include "tests/app/core/app_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Runs a nested event loop for the given milliseconds, so timers, animations, layout and painting
// all get their turn before a picture is grabbed; a single processEvents call would not wait for
// timers that are due later.
void settle(int ms = 200) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Spins the event loop in 10 ms slices until done returns true or 10 seconds have passed. It
// returns silently on timeout, so a picture may then show the state before the one it is named
// for.
void waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Draws one composer at one width and look in five states, reusing the same box and text
// controller, so each state starts from whatever the one before left behind. Each state is saved
// as a PNG named by look and width, for example composer_dark_420.png.
void composer(const QString& dir, bool dark, int width) {
    testsupport::RootView root(QSize(width, 330), dark);
    kit::TextController text(u"Plan a weekend in Accra with live music,\nand a short list of places to eat"_s);
    IntentNotifier intent{std::nullopt};
    // Parented to the root view, so the box goes when root goes out of scope at the end of the
    // function.
    auto* box = new CustomChatBox(&text, false, dark, &intent, {}, false, &root);
    box->addAttachment(u"https://example.invalid/a.png"_s, u"a.png"_s);
    box->addVornBookSources({{{u"title"_s, u"Notes"_s}, {u"url"_s, u"https://example.invalid/n"_s}}});
    root.show();
    // The height is asked for only after the attachment, the source and the two-line text are in,
    // since all of them add to it. It is asked again after every change of state for the same
    // reason.
    box->setGeometry(20, 20, width - 40, box->heightForWidth(width - 40));
    settle();
    // With SHOTS_DEBUG set, each child's class, name, geometry, visibility, size hints and policy
    // go to the debug output, so a layout that looks wrong in a picture can be traced.
    if (qEnvironmentVariableIsSet("SHOTS_DEBUG"))
        for (QWidget* w : box->findChildren<QWidget*>())
            qDebug() << w->metaObject()->className() << w->objectName() << w->geometry() << w->isVisible() << w->sizeHint() << w->minimumSizeHint() << w->sizePolicy();
    root.grab().save(dir + u"/composer_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
    // Clearing the text and the tiles and turning sending off gives the empty composer. The short
    // settle lets its layout shrink before the height is asked for again.
    text.clear();
    box->clearAttachments();
    box->setSending(false);
    settle(50);
    box->setGeometry(20, 20, width - 40, box->heightForWidth(width - 40));
    root.grab().save(dir + u"/composer_empty_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
    // Dictating: the pulsing microphone, the rounder box.
    text.setText(u"Note: hello how are you"_s);
    box->setDictating(true);
    // 450 ms lets the dictating look, including the pulsing microphone, get under way before the
    // grab.
    settle(450);
    box->setGeometry(20, 20, width - 40, box->heightForWidth(width - 40));
    root.grab().save(dir + u"/composer_dictating_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
    box->setDictating(false);
    text.clear();  // no suggestions are asked for (there is no backend here)
    // Live voice: the live row while the assistant thinks, then speaks with the wide waveform above.
    root.resize(width, 330);
    box->setLive(true);
    settle(300);
    // Placed lower, at y 180, so that there is room above it for the live row.
    box->setGeometry(20, 180, width - 40, box->heightForWidth(width - 40));
    root.grab().save(dir + u"/composer_live_thinking_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
    box->setAssistantSpeaking(true);
    settle(600);
    const int h = box->heightForWidth(width - 40);
    // Bottom-anchored at y 310, so a taller speaking box grows upward: for example, h 120 puts its
    // top at 190.
    box->setGeometry(20, 310 - h, width - 40, h);
    root.grab().save(dir + u"/composer_live_speaking_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
    // Leaves live mode before the box is destroyed with root.
    box->setLive(false);
}

// A player for the pictures: it takes every clip and plays it for as long as the picture needs.
class StillOutput : public plugins::audio_player::AudioOutput {
public:
    using AudioOutput::AudioOutput;
    // Returns an empty optional for any format and data and sends nothing to a device. The pause,
    // resume and stop controls do nothing, so playback state moves only as the test drives it.
    std::optional<QString> start(const QAudioFormat&, const QByteArray&) override { return std::nullopt; }
    void pause() override {}
    void resume() override {}
    void stop() override {}
};

// An answer while its audio is generated (ring), played (pause) and paused (play): the bubble's own
// read-aloud entry over the playback bridge, with "generateAudio" answered when the picture of the
// ring is taken and the clip served from a local address.
void readingBubble(const QString& dir, bool dark, int width) {
    // Builds a local engine with a messenger and a plugin registry, and makes it the app
    // messenger, so the bubble's read-aloud calls go through real method channels. It is set back
    // to null at the end.
    engine::Engine engine;
    engine::AbiMessenger app(engine.api());
    engine::BasicPluginRegistry registry(engine.messenger(), nullptr);
    engine::setAppMessenger(&app);
    // The audio player plugin is given a factory that makes StillOutput objects, so the playback
    // bridge runs without any sound device.
    plugins::audio_player::AudioPlayerPlugin::registerWithRegistrar(
        registry.registrarForPlugin(u"AudioPlayerPlugin"_s), [](QObject* parent) { return new StillOutput(parent); });
    QHttpServer clips;
    // A silent clip of 48000 zero bytes, served at /a.wav. listen picks a free port on localhost
    // and returns it for the clip URL.
    const QByteArray wav = GeminiLiveService::wavClip(QByteArray(48000, '\0'));
    clips.route(u"/a.wav"_s, [wav] { return QHttpServerResponse(QByteArray("audio/wav"), wav); });
    const quint16 port = clips.listen(QHostAddress::LocalHost);
    // Each call on the functions channel is kept unanswered, so the bubble stays in its generating
    // state until the test answers the first call itself.
    std::vector<engine::MethodResult> generating;
    engine::MethodChannel(registry.registrarForPlugin(u"Functions"_s)->messenger(),
                          QString::fromLatin1(plugins::cloud_functions::kChannel))
        .setMethodCallHandler([&](const engine::MethodCall&, const engine::MethodResult& result) {
            generating.push_back(result);
        });
    {
        testsupport::RootView root(QSize(width, 260), dark);
        ReadAloudAction::install();
        ChatBubble::Input in;
        in.text = u"Accra has live highlife most weekends; **Jamestown** is a good start."_s;
        in.isDark = dark;
        in.message.id = u"c1"_s;
        in.message.threadId = u"t1"_s;
        in.message.text = in.text;
        auto* bubble = new ChatBubble(in, &root);
        root.show();
        bubble->setGeometry(20, 20, width - 40, bubble->heightForWidth(width - 40));
        const QString name = u"%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width);
        // Starts reading through the bubble's hook, as its read-aloud entry would. This sends the
        // call that generating captures.
        ChatBubble::hooks().readAloud(bubble, in.message, in.text);
        waitFor([&] { return !generating.empty(); });
        settle();
        root.grab().save(dir + u"/bubble_generating_"_s + name);
        generating.front().success(QVariantMap{{u"audioUrl"_s, u"http://127.0.0.1:%1/a.wav"_s.arg(port)}});
        // Waits for reading state 2 before the playing picture, and later for state 3 before the
        // paused one.
        waitFor([] { return ReadAloudAction::readingState(u"c1"_s) == 2; });
        settle();
        root.grab().save(dir + u"/bubble_playing_"_s + name);
        // Clicking the bubble's "reading" action pauses playback. If no such button is found,
        // nothing is clicked and the next wait runs out after 10 seconds.
        if (auto* button = qobject_cast<QAbstractButton*>(bubble->findAction(u"reading"_s))) button->click();
        waitFor([] { return ReadAloudAction::readingState(u"c1"_s) == 3; });
        settle();
        root.grab().save(dir + u"/bubble_paused_"_s + name);
        // The stop task is detached, not awaited; the settle that follows gives it time to run.
        kit::detach(ReadAloudService::instance().stop());
        settle();
    }
    ReadAloudService::instance().releaseClient();
    engine::setAppMessenger(nullptr);
}

// A user message above an answer of the same text: the same wrap width rule and line height.
void bubbles(const QString& dir, bool dark, int width) {
    // A user bubble and an answer bubble with the same long text, stacked in a column with 24 px
    // margins, so their wrapping and line height can be compared.
    testsupport::RootView root(QSize(width, 560), dark);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(24, 24, 24, 24);
    const QString text = u"Could you plan a long weekend in Accra for two people who love live music, "
                         u"street food and a slow morning walk by the sea, with rough prices for each day?"_s;
    for (bool user : {true, false}) {
        ChatBubble::Input in;
        in.isUser = user;
        in.text = text;
        in.isDark = dark;
        in.message.id = user ? u"m1"_s : u"m2"_s;
        in.message.text = text;
        column->addWidget(new ChatBubble(in, &root));
    }
    // The stretch keeps both bubbles at the top at their natural heights instead of spreading them
    // over 560 px.
    column->addStretch(1);
    root.show();
    settle();
    root.grab().save(dir + u"/bubbles_%1_%2.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(width));
}

// The add menu over the composer: a centred dialog on a wide window, a sheet with its handle on a narrow one.
void plusMenu(const QString& dir, int width) {
    // Light look only. The box sits near the bottom, at y 440 with height 180, so the menu opens
    // over it.
    testsupport::RootView root(QSize(width, 640));
    kit::TextController text;
    IntentNotifier intent{std::nullopt};
    auto* box = new CustomChatBox(&text, false, false, &intent, {}, false, &root);
    box->setGeometry(20, 640 - 200, width - 40, 180);
    root.show();
    settle(50);
    // Opens the add menu. The 400 ms settle lets it finish appearing before the grab.
    box->addButton()->click();
    settle(400);
    root.grab().save(dir + u"/plus_menu_%1.png"_s.arg(width));
    // The modal route is closed and allowed to animate away, so nothing is left open when root is
    // destroyed.
    if (auto* route = root.findChild<kit::ModalRoute*>()) route->close();
    settle(400);
}

// Uploads under way and a long paste: the tiles with their progress, the field grown to its lines.
void pasteAndTiles(const QString& dir, int width) {
    testsupport::RootView root(QSize(width, 420));
    kit::TextController text;
    IntentNotifier intent{std::nullopt};
    auto* box = new CustomChatBox(&text, false, false, &intent, {}, false, &root);
    box->addAttachment(u"https://example.invalid/a.png"_s, u"a.png"_s);
    box->addVornBookSources({{{u"title"_s, u"Report"_s}, {u"url"_s, u"https://example.invalid/r"_s}}});
    root.show();
    box->setGeometry(20, 20, width - 40, box->heightForWidth(width - 40));
    settle(50);
    // Twelve copies of a 28-character phrase, 336 characters in all, go on the clipboard. The
    // field's own paste path then inserts them, as a user paste would.
    QGuiApplication::clipboard()->setText(QString(u"a long pasted line of words "_s).repeated(12));
    box->textField()->pasteText();
    settle(50);  // the composer's layout takes the field's new height
    box->setGeometry(20, 20, width - 40, box->heightForWidth(width - 40));
    settle();
    root.grab().save(dir + u"/composer_paste_%1.png"_s.arg(width));
}

void appBar(const QString& dir, int width) {
    // A thread view with a long title, drawn at a narrow and a wide width to show how the title
    // fits.
    testsupport::RootView root(QSize(width, 80));
    VornAppBar::Fields fields;
    fields.isThreadView = true;
    fields.threadId = u"t1"_s;
    fields.title = u"Ubuntu talks about the long history of open desktops"_s;
    auto* bar = new VornAppBar(fields, &root);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar);
    column->addStretch(1);
    root.show();
    settle();
    root.grab().save(dir + u"/app_bar_%1.png"_s.arg(width));
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, since the platform is chosen when it is constructed; no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Without an argument, pictures go to /tmp/chat_shots; mkpath creates the folder if it is not
    // there.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/tmp/chat_shots"_s;
    QDir().mkpath(dir);
    // The composer, the bubbles and the reading bubble are drawn in both looks; the add menu, the
    // paste and the app bar are drawn only in light.
    for (bool dark : {false, true}) {
        composer(dir, dark, 900);
        composer(dir, dark, 420);
        composer(dir, dark, 450);
        bubbles(dir, dark, 1000);
        readingBubble(dir, dark, 1024);
        readingBubble(dir, dark, 450);
    }
    plusMenu(dir, 1000);
    plusMenu(dir, 480);
    pasteAndTiles(dir, 700);
    appBar(dir, 450);
    appBar(dir, 1000);
    return 0;
}
