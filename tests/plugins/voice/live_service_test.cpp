// Live voice in the App: GeminiLiveService over the real microphone, playback and set-up bridges, with
// scripted devices, a scripted WebSocket peer where the test must choose what the service says, and
// the loopback endpoint's offline loop end to end. Timers run on a manual clock.
#include "tests/plugins/voice/voice_test_support.h"

#include "app/services/gemini_live_service.h"
#include "app/services/toast_service.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/composer_voice.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/live_voice_widgets.h"
#include "app/pages/dashboard/home/dashboard_home.h"
#include "app/pages/chat/thread_details.h"
#include "kit/router/router.h"
#include "kit/state/provider_container.h"
#include "kit/widgets/text_controller.h"
#include "tests/app/core/app_test_support.h"
#include "backend/live/live_server.h"
#include "kit/async/clock.h"
#include "kit/async/task.h"
#include "plugin_test_fixture.h"
#include "plugins/audio_player/host/audio_output.h"
#include "plugins/audio_player/host/audio_player_plugin.h"
#include "plugins/audio_player/protocol.h"
#include "engine/method_channel.h"
#include "plugins/firebase_core/host/firebase_core_plugin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QTest>
#include <QtEndian>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the host's audio device. start() either returns the preset refusal without
// counting or records the start, the sample rate and the byte count. stop() counts stops. finish()
// emits finished() as a real clip end would, so a test decides exactly when a clip is over.
class LiveOutput : public plugins::audio_player::AudioOutput {
public:
    using AudioOutput::AudioOutput;
    std::optional<QString> start(const QAudioFormat& format, const QByteArray& pcm) override {
        if (refusal) return refusal;
        ++starts;
        playing = true;
        rate = format.sampleRate();
        lastBytes = pcm.size();
        return std::nullopt;
    }
    void pause() override {}
    void resume() override {}
    void stop() override {
        playing = false;
        ++stops;
    }
    void finish() {
        playing = false;
        Q_EMIT finished();
    }
    // When set, start() returns this text as its error, and a test's batch then fails to play.
    std::optional<QString> refusal;
    int starts = 0;
    int stops = 0;
    int rate = 0;
    bool playing = false;
    qsizetype lastBytes = 0;
};

// Samples of a steady level (a square wave: RMS = amplitude).
QByteArray level(double rms, int bytes) {
    QByteArray pcm(bytes, Qt::Uninitialized);
    // Sample i is -rms when i is even and +rms when odd, stored as 16-bit little-endian. Every
    // sample squares to rms², so level(700, 4) holds -700, +700 and has an RMS of 700.
    for (qsizetype i = 0; i < bytes / 2; ++i) qToLittleEndian<qint16>(qint16(i % 2 ? rms : -rms), pcm.data() + 2 * i);
    // An odd byte count leaves one byte that is not a whole sample. It gets a nonzero value so a
    // test can show that rms() and the gate ignore it: level(700, 3) is one -700 sample plus this
    // byte.
    if (bytes % 2) pcm[bytes - 1] = 0x7f;
    return pcm;
}

QString modelTurn(const QByteArray& pcm) {
    // The PCM goes base64-encoded into one inlineData part labelled 24 kHz PCM, the form speak()
    // sends to the service as the assistant's voice.
    const QJsonObject data{{u"mimeType"_s, u"audio/pcm;rate=24000"_s}, {u"data"_s, QString::fromLatin1(pcm.toBase64())}};
    const QJsonObject turn{{u"parts"_s, QJsonArray{QJsonObject{{u"inlineData"_s, data}}}}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{u"serverContent"_s, QJsonObject{{u"modelTurn"_s, turn}}}}).toJson(QJsonDocument::Compact));
}
// A model turn of text alone: it reaches the transcript and plays nothing.
QString textTurn(const QString& text) {
    // A single text part with no inlineData, so the service adds to the transcript and queues no
    // audio; settle() relies on this to mark progress.
    const QJsonObject turn{{u"parts"_s, QJsonArray{QJsonObject{{u"text"_s, text}}}}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{u"serverContent"_s, QJsonObject{{u"modelTurn"_s, turn}}}}).toJson(QJsonDocument::Compact));
}
QString content(const char* key) {
    // Builds a serverContent frame with one flag set to true: content("turnComplete") gives
    // {"serverContent":{"turnComplete":true}}.
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"serverContent"_s, QJsonObject{{QString::fromLatin1(key), true}}}})
                                 .toJson(QJsonDocument::Compact));
}

// A WebSocket peer speaking the service's frames as the test tells it.
struct ScriptedPeer {
    // listen() in the constructor uses port 0, so the system picks a free local port; url() reads
    // it back.
    QWebSocketServer server{u"peer"_s, QWebSocketServer::NonSecureMode};
    // Null until a client connects. Each new connection replaces it, so only the latest socket is
    // scripted.
    QPointer<QWebSocket> socket;
    // Every text frame the service sent, parsed as a JSON object and kept in arrival order.
    QList<QJsonObject> received;
    bool ackSetup = true;
    // Takes precedence over ackSetup when both are set.
    std::optional<QString> closeOnSetup;  // closes with this reason instead of acknowledging
    bool sawClose = false;
    ScriptedPeer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            socket = server.nextPendingConnection();
            // sawClose stays true until a test clears it, so tests that check several closes reset
            // it between them.
            QObject::connect(socket, &QWebSocket::disconnected, [this] { sawClose = true; });
            QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString& t) {
                const QJsonObject f = QJsonDocument::fromJson(t.toUtf8()).object();
                received << f;
                // Only a setup frame gets an answer. Audio and other frames are just recorded.
                if (!f.contains(u"setup"_s)) return;
                if (closeOnSetup)
                    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, *closeOnSetup);
                else if (ackSetup)
                    ack();
            });
        });
    }
    // The key rides in the query string. The failure test checks that it never reaches the logs or
    // the user's message.
    QString url() const { return u"ws://127.0.0.1:%1/ws/live?key=SECRET-live-token-42"_s.arg(server.serverPort()); }
    void ack() { socket->sendTextMessage(u"{\"setupComplete\":{}}"_s); }
    void send(const QString& frame) { socket->sendTextMessage(frame); }
    int audioFrames() const {
        int n = 0;
        // Counts realtimeInput frames, which are the microphone audio the service passed on.
        for (const QJsonObject& f : received) n += f.contains(u"realtimeInput"_s);
        return n;
    }
};

// Runs connect to its end in the background; the answer lands in *out.
QCoro::Task<> connectInto(std::optional<GeminiLiveService::ConnectFailure>* out) {
    const QString instruction = u"x"_s;
    // The task is created here and awaited on the next line. Because connectInto is detached, the
    // test keeps running while connect waits for the set-up answer.
    QCoro::Task<GeminiLiveService::ConnectFailure> open = GeminiLiveService::instance().connect(std::nullopt, instruction);
    *out = co_await open;
}

// Wires the singleton service to scripted hardware and a scripted peer, and records every callback
// it makes, so each test can drive one session and check the exact sequence of events.
class LiveService : public vornix_test::PluginFixture {
protected:
    LiveService() {
        // The microphone plugin gets the scripted devices, so tests can set the permission state,
        // feed PCM or unplug the device.
        plugins::microphone::MicrophonePlugin::registerWithRegistrar(registrar(u"MicrophonePlugin"_s), devices.devices());
        plugins::audio_player::AudioPlayerPlugin::registerWithRegistrar(registrar(u"AudioPlayerPlugin"_s),
                                                                        [this](QObject* parent) {
                                                                            // The factory records each output it makes. The
                                                                            // QPointer goes null if the parent deletes it, hence
                                                                            // the `output &&` checks before use.
                                                                            output = new LiveOutput(parent);
                                                                            return output;
                                                                        });
        // The service is a process-wide instance, so each test points its endpoint at this
        // fixture's own peer.
        service().endpointSource = [this]() -> QCoro::Task<QString> { co_return peer.url(); };
        // Each callback appends rather than overwrites, so a list holds every change in order, for
        // example talking {true, false} for one speaking stretch.
        service().onConnectionChanged = [this](bool v) { connection << v; };
        service().onTalkingChanged = [this](bool v) { talking << v; };
        service().onTranscript = [this](const QString& t) { transcript << t; };
        service().onError = [this](const QString& m) { errors << m; };
        // The Echo channel answers every call at once with success. settle() uses it as a marker:
        // its answer arrives after everything sent to the host before it.
        engine::MethodChannel(registrar(u"Echo"_s)->messenger(), kEcho)
            .setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& result) { result.success(); });
    }
    ~LiveService() override {
        // The service outlives the fixture. Ending the session and releasing the client drops the
        // callbacks capturing this, and the endpoint lambda captures this too, so it is cleared as
        // well.
        vornix_test::run(service().disconnect());
        service().releaseClient();
        service().endpointSource = nullptr;
    }
    static GeminiLiveService& service() { return GeminiLiveService::instance(); }
    GeminiLiveService::ConnectFailure connect(std::optional<QString> intent = std::nullopt) {
        // Returns nullopt on success or the user-facing failure text. Every session made here uses
        // the same base instruction.
        return vornix_test::run(service().connect(intent, u"Be brief."_s), 20000);
    }
    // Connected, set up and listening; the scripted microphone is running.
    void open() {
        ASSERT_EQ(connect(), std::nullopt);
        ASSERT_TRUE(service().isConnected());
        // The microphone starts only after the set-up is acknowledged, so it is awaited separately
        // from connect().
        ASSERT_TRUE(vornix_test::waitUntil([&] { return devices.last && devices.last->running; }));
    }
    void speak(const QByteArray& pcm) {
        peer.send(modelTurn(pcm));
    }
    // What was sent so far has been handled: every frame of the peer (the socket keeps their order, so a
    // text part sent now reaches the transcript after them), then every call the App made and every
    // answer and event of the host (the engine delivers in order, so a call answered at once comes
    // back after them).
    [[nodiscard]] bool settle() {
        // Each call gets a fresh mark, so a transcript entry left from an earlier settle() can't
        // end this wait early.
        const QString mark = u"settled %1"_s.arg(++marks);
        // With no socket there is no session and no transcript to wait on, so only the host side
        // is flushed.
        if (peer.socket) {
            peer.send(textTurn(mark));
            // Reports false instead of asserting, so the caller's ASSERT_TRUE names the failing
            // step.
            if (!vornix_test::waitUntil([&] { return transcript.contains(mark); })) return false;
        }
        // Sent through the App's messenger, this echo's answer comes back only after earlier host
        // answers and events.
        vornix_test::run(engine::MethodChannel(engine::appMessenger(), kEcho).invoke(u"echo"_s));
        return true;
    }
    static inline const QString kEcho = u"vornix_test/echo"_s;
    int marks = 0;

    kit::ScopedManualClock clock;
    voice_test::ScriptedDevices devices;
    QPointer<LiveOutput> output;
    ScriptedPeer peer;
    QList<bool> connection, talking;
    QStringList transcript, errors;
};

// ---- The protocol's pieces -------------------------------------------------------------------------------

TEST(LiveProtocol, SetupFrameInstructionAndModelPath) {
    // The prefix is added only when it is missing, so a path that already has it is kept as it is.
    EXPECT_EQ(GeminiLiveService::modelPath(u"gemini-x"_s), u"models/gemini-x"_s);
    EXPECT_EQ(GeminiLiveService::modelPath(u"models/gemini-x"_s), u"models/gemini-x"_s);
    // The exact compact bytes are compared, so the key order and the voice settings in the set-up
    // frame are fixed.
    EXPECT_EQ(GeminiLiveService::setupFrame(u"Hi"_s),
              QByteArray(R"({"setup":{"model":"models/gemini-3.1-flash-live-preview","generationConfig":{"responseModalities":["AUDIO"],"speechConfig":{"voiceConfig":{"prebuiltVoiceConfig":{"voiceName":"Aoede"}}}},"systemInstruction":{"parts":[{"text":"Hi"}]}}})"));
    // An empty instruction leaves out the systemInstruction part entirely, not an empty text.
    EXPECT_FALSE(GeminiLiveService::setupFrame(QString()).contains("systemInstruction"));
    // The intent is appended after a blank line. The next two checks show that an empty or absent
    // intent leaves the base instruction untouched.
    EXPECT_EQ(GeminiLiveService::instructionFor(u"deep_research"_s, u"Be brief."_s),
              u"Be brief.\n\nThe user's current intent is: deep_research. Please prioritize helping them with this context."_s);
    EXPECT_EQ(GeminiLiveService::instructionFor(u""_s, u"Be brief."_s), u"Be brief."_s);
    EXPECT_EQ(GeminiLiveService::instructionFor(std::nullopt, u"Be brief."_s), u"Be brief."_s);
}

TEST(LiveProtocol, WavHeaderBytes) {
    const QByteArray wav = GeminiLiveService::wavClip(QByteArray(10, '\1'));
    // 44 header bytes, compared byte for byte below, followed by the 10 PCM bytes as they were
    // given.
    ASSERT_EQ(wav.size(), 54);
    EXPECT_EQ(wav.left(44).toHex(),
              QByteArray("52494646" "2e000000" "57415645" "666d7420" "10000000" "0100" "0100" "c05d0000" "80bb0000"
                         "0200" "1000" "64617461" "0a000000"));
}

TEST(LiveProtocol, RmsCountsWholeSamples) {
    // A single byte holds no whole sample and counts as silence.
    EXPECT_EQ(GeminiLiveService::rms(QByteArray(1, '\x7f')), 0.0);
    EXPECT_DOUBLE_EQ(GeminiLiveService::rms(level(700, 3)), 700.0);  // the odd byte is left out
    // 320 bytes is 160 whole samples alternating between -700 and +700.
    EXPECT_DOUBLE_EQ(GeminiLiveService::rms(level(700, 320)), 700.0);
}

// ---- The voice gate ---------------------------------------------------------------------------------------

TEST_F(LiveService, TheGateSendsVoiceAndHangoverAndZeroesTheRest) {
    // Before the set-up nothing is sent.
    EXPECT_EQ(service().gate(level(3000, 320)), std::nullopt);
    open();
    // 320 bytes is 160 samples of level 700.
    const QByteArray loud = level(700, 320);
    EXPECT_EQ(service().gate(loud), loud);  // 700 ≥ 650 while the assistant is silent
    // A one-byte frame has no whole sample, yet it passes unchanged because it falls within the
    // hangover after voice.
    EXPECT_EQ(service().gate(QByteArray(1, '\x7f')), QByteArray(1, '\x7f'));  // hangover
    // The assistant speaks: 700 is below 2,000, so after the hangover it turns to zeros.
    speak(QByteArray(12000, '\x10'));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return service().isTalking(); }));
    EXPECT_EQ(service().gate(level(3000, 320)), level(3000, 320));  // resets the hangover to 12
    // Level 700 is under the talking threshold, so these twelve frames pass only because the
    // hangover is still counting down.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(service().gate(loud), loud) << i;
    // The thirteenth frame is past the hangover and is replaced by zeros of the same length, so
    // the stream keeps its timing.
    EXPECT_EQ(service().gate(loud), QByteArray(320, '\0'));
    // A frame with no whole sample is zeroed too, keeping its one-byte length.
    EXPECT_EQ(service().gate(QByteArray(1, '\x7f')), QByteArray(1, '\0'));
}

// ---- Playback ---------------------------------------------------------------------------------------------

TEST_F(LiveService, BatchesStartAtAQuarterSecondOrAtTheEndOfTheTurn) {
    open();
    // One byte short of the 12,000 bytes (0.25 s at 24 kHz, 16-bit) that starts a batch on its
    // own.
    speak(QByteArray(11999, '\x10'));
    // settle() proves the frame was handled, so the zero start count below means the audio is
    // held, not merely late.
    ASSERT_TRUE(settle());
    EXPECT_EQ(output ? output->starts : 0, 0);
    EXPECT_FALSE(service().isTalking());
    // The end of the turn flushes the partial batch, even though it is under a quarter second.
    peer.send(content("turnComplete"));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return output && output->starts == 1; }));
    EXPECT_EQ(output->rate, 24000);
    EXPECT_EQ(output->lastBytes, 11998);  // whole samples of the 11,999 bytes
    // A single true: starting a batch began the speaking stretch once.
    EXPECT_EQ(talking, (QList<bool>{true}));
    // Emitting finished() ends the batch. With nothing queued, the speaking stretch ends too.
    output->finish();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !service().isTalking(); }));

    // Exactly 12,000 bytes starts a batch without waiting for the end of the turn.
    speak(QByteArray(12000, '\x10'));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return output->starts == 2; }));
}

TEST_F(LiveService, AClipWaitsAtMostItsLengthPlus25MsForTheEndEvent) {
    open();
    // 48,000 bytes is 24,000 samples, 1,000 ms at 24 kHz, so the bound is 1,025 ms from the start
    // of playback.
    speak(QByteArray(48000, '\x10'));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return output && output->starts == 1; }));
    ASSERT_TRUE(settle());  // the play call has answered: the clip's own bound is running
    // At 1,024 ms on the manual clock the bound has not passed, and no finished() is sent.
    clock.advance(1024);
    EXPECT_TRUE(service().isTalking());
    // At 1,025 ms the bound ends the batch even though the output never reported its end.
    clock.advance(1);
    EXPECT_FALSE(service().isTalking());
}

struct InterruptCase {
    // How long after the user's last voice frame the interrupted flag arrives.
    qint64 afterVoiceMs;
    // Whether the answer is expected to stop.
    bool stops;
};
class LiveInterruption : public LiveService, public ::testing::WithParamInterface<InterruptCase> {};
TEST_P(LiveInterruption, OnlyRecentVoiceStopsTheAnswer) {
    open();
    // Passing a loud frame through the gate records when the user last spoke, by the manual clock.
    service().gate(level(3000, 320));  // the user's voice, now
    // 24,000 bytes is half a second, so playback starts at once.
    speak(QByteArray(24000, '\x10'));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return output && output->starts == 1; }));
    speak(QByteArray(6000, '\x10'));  // queued behind the playing batch
    ASSERT_TRUE(settle());
    // The manual clock moves on without any real waiting.
    clock.advance(GetParam().afterVoiceMs);
    ASSERT_TRUE(service().isTalking());
    peer.send(content("interrupted"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(!service().isTalking(), GetParam().stops);
    // Stopping the answer also stops the output device.
    EXPECT_EQ(output->stops > 0, GetParam().stops);
    if (GetParam().stops) {
        // The queue is gone: the end of the stopped clip plays nothing more.
        output->finish();
        ASSERT_TRUE(settle());
        // Still one start: the queued 6,000-byte batch was dropped along with the stopped one.
        EXPECT_EQ(output->starts, 1);
    }
}
// Voice 500 ms before the interruption stops the answer, and voice 900 ms before does not, so the
// cutoff lies between them.
INSTANTIATE_TEST_SUITE_P(Cases, LiveInterruption, ::testing::Values(InterruptCase{500, true}, InterruptCase{900, false}));

TEST_F(LiveService, AnOutputThatFailsOrNeverStartsEndsTheBatch) {
    open();
    speak(QByteArray(12000, '\x10'));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return output && output->starts == 1; }));
    // The test emits the output's failed() signal directly, as the device would.
    Q_EMIT output->failed(u"playback-failed"_s);  // the device went away mid-clip
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !service().isTalking(); }));

    // From now on start() refuses, so the next batch ends without any clip playing.
    output->refusal = u"no-output"_s;
    speak(QByteArray(12000, '\x10'));
    // The refused batch still opens and closes a speaking stretch, which makes four entries in
    // all.
    ASSERT_TRUE(vornix_test::waitUntil([&] { return talking.size() == 4; }));
    EXPECT_EQ(talking, (QList<bool>{true, false, true, false}));
}

// A player that takes the clip and never says that it started: the batch ends after the two-second
// bound (not before), the next one starts, and the first clip's late answer changes nothing.
TEST_F(LiveService, AClipThePlayerNeverStartsEndsItsBatchAfterTwoSeconds) {
    // The player and its events channel are made by the bridge; from then on its calls go unanswered.
    const QVariantMap player{{u"playerId"_s, u"live_voice"_s}};
    const engine::MethodChannel app(engine::appMessenger(), QString::fromLatin1(plugins::audio_player::kChannel));
    // The App-side call creates the player under the id the service uses.
    vornix_test::run(app.invoke(u"create"_s, player));
    // The play results are kept so the test can answer one of them late.
    std::vector<engine::MethodResult> unanswered;
    // A second handler on the same channel name takes over the host side. It holds back each
    // playBytes result and answers every other call at once, so only the starting of a clip hangs.
    engine::MethodChannel(registrar(u"SilentPlayer"_s)->messenger(), QString::fromLatin1(plugins::audio_player::kChannel))
        .setMethodCallHandler([&](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method == QLatin1StringView(plugins::audio_player::kPlayBytes))
                unanswered.push_back(result);
            else
                result.success();
        });
    open();
    speak(QByteArray(12000, '\x10'));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return unanswered.size() == 1; }));
    // Different bytes so the second batch is a separate clip from the first.
    speak(QByteArray(12000, '\x20'));  // waits behind the first
    ASSERT_TRUE(settle());
    // One millisecond before the bound, the first batch is still waiting and the second has not
    // been sent.
    clock.advance(GeminiLiveService::kPlayStartBoundMs - 1);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(service().isTalking());
    EXPECT_EQ(unanswered.size(), 1u);
    clock.advance(1);
    // The first batch is over; the queued one goes to the player at once.
    ASSERT_TRUE(vornix_test::waitUntil([&] { return unanswered.size() == 2; }));
    EXPECT_EQ(talking, (QList<bool>{true}));  // one speaking stretch over both batches

    // The late success of the first clip must neither end the second batch early nor start
    // anything again.
    unanswered.front().success();  // the first clip answers late
    ASSERT_TRUE(settle());
    // The second batch gets its own full bound, counted from when it was sent, not from the first
    // batch's start.
    clock.advance(GeminiLiveService::kPlayStartBoundMs - 1);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(service().isTalking());
    clock.advance(1);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !service().isTalking(); }));
    EXPECT_EQ(talking, (QList<bool>{true, false}));
    // A stalled player ends batches but never the session.
    EXPECT_TRUE(service().isConnected());
}

// ---- Opening and ending ---------------------------------------------------------------------------------

TEST_F(LiveService, AudioWaitsForTheSetUpAcknowledgement) {
    // The peer records the set-up frame but never answers it.
    peer.ackSetup = false;
    std::optional<GeminiLiveService::ConnectFailure> result;
    kit::detach(connectInto(&result));
    auto done = [&] { return result.has_value(); };
    // The set-up frame has reached the peer, so the service is now waiting for its
    // acknowledgement.
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !peer.received.isEmpty(); }));
    // Throughout the window, connect has not returned, no microphone was made and no audio was
    // sent.
    EXPECT_TRUE(vornix_test::staysFalse([&] { return done() || devices.made != 0 || peer.audioFrames() != 0; }, 100))
        << "the session went on before the set-up was acknowledged";
    EXPECT_FALSE(done());
    EXPECT_EQ(devices.made, 0);  // the microphone waits too
    EXPECT_EQ(peer.audioFrames(), 0);
    peer.ack();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return done() && devices.last && devices.last->running; }));
    EXPECT_EQ(*result, std::nullopt);
    // One loud chunk from the microphone reaches the peer as exactly one realtimeInput frame.
    devices.last->feed(level(3000, 320));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return peer.audioFrames() == 1; }));
}

TEST_F(LiveService, ASessionThatCannotOpenSaysWhyWithoutItsKey) {
    QStringList logged;
    // A static pointer is used because qInstallMessageHandler takes a plain function pointer, so
    // the lambda can't capture logged.
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (sink) *sink << m;
    });
    // The peer closes the socket with this reason when the set-up arrives.
    peer.closeOnSetup = u"API key not valid."_s;
    const auto refused = connect(u"create_image"_s);
    // Nothing listens on the next port: the socket itself fails.
    const quint16 port = peer.server.serverPort();
    peer.server.close();
    service().endpointSource = [port]() -> QCoro::Task<QString> {
        co_return u"ws://127.0.0.1:%1/ws/live?key=SECRET-live-token-42"_s.arg(port);
    };
    const auto unreachable = connect();
    // The previous handler is restored and the sink cleared before the assertions, so no later log
    // line writes into the local list after the test.
    qInstallMessageHandler(previous);
    sink = nullptr;

    ASSERT_TRUE(refused);
    // The failure text is the fixed prefix followed by the peer's close reason.
    EXPECT_EQ(*refused, u"Live voice could not connect: API key not valid."_s);
    ASSERT_TRUE(unreachable);
    EXPECT_TRUE(unreachable->startsWith(u"Live voice could not connect: "_s));
    EXPECT_FALSE(service().isConnected());
    // Neither failure got far enough to create a microphone.
    EXPECT_EQ(devices.made, 0);
    // Both failure texts and every captured log line are checked for the key from the URL.
    for (const QString& text : logged + QStringList{*refused, *unreachable})
        EXPECT_FALSE(text.contains(u"SECRET-live-token-42"_s)) << text.toStdString();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const QString& l) {
        return l.startsWith(u"GeminiLiveService: Failed to connect to Gemini Live: "_s);
    }));
}

TEST_F(LiveService, WithoutAUsableMicrophoneTheSessionEnds) {
    struct Case {
        QString state;
        QString message;
    };
    // Each microphone state the scripted devices report maps to its own user-facing message.
    for (const Case& c : {Case{u"no-device"_s, u"No microphone was found."_s},
                          Case{u"denied"_s, u"Microphone access was refused."_s}}) {
        devices.state = c.state;
        // connect() returns the microphone's message as its failure.
        EXPECT_EQ(connect(), std::optional<QString>(c.message));
        EXPECT_FALSE(service().isConnected());
        // The session had already opened the socket before the microphone failed, so the peer sees
        // it closed.
        ASSERT_TRUE(vornix_test::waitUntil([&] { return peer.sawClose; }));
        // Cleared so the next case waits for its own close.
        peer.sawClose = false;
    }
    // Lost mid-session: the session ends with its message and the device is released.
    devices.state = u"granted"_s;
    open();
    // The device disappears after the session is fully open.
    devices.last->unplug();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !service().isConnected(); }));
    EXPECT_EQ(errors, QStringList{u"The microphone was disconnected."_s});
    EXPECT_EQ(connection.last(), false);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return peer.sawClose; }));
}

TEST_F(LiveService, DisconnectWhileConnectingCancelsTheOpen) {
    peer.ackSetup = false;
    std::optional<GeminiLiveService::ConnectFailure> result;
    kit::detach(connectInto(&result));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !peer.received.isEmpty(); }));
    // Disconnecting while connect still awaits the set-up answer.
    vornix_test::run(service().disconnect());
    ASSERT_TRUE(vornix_test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);  // nothing to show: the user ended it
    ASSERT_TRUE(vornix_test::waitUntil([&] { return peer.sawClose; }));
    peer.ack();  // too late: nothing reopens
    EXPECT_TRUE(vornix_test::staysFalse([&] { return service().isConnected() || devices.made != 0; }, 100))
        << "a late set-up answer reopened a cancelled session";
    EXPECT_FALSE(service().isConnected());
    EXPECT_EQ(devices.made, 0);
    // Exactly one change to connected and one back, with no second opening.
    EXPECT_EQ(connection, (QList<bool>{true, false}));
}

TEST_F(LiveService, QuittingWhileLiveClosesTheSessionAndForgetsTheScreen) {
    open();
    // releaseClient() alone ends the session and clears the callbacks, as the next checks show.
    service().releaseClient();
    EXPECT_FALSE(service().isConnected());
    EXPECT_FALSE(service().onConnectionChanged);
    EXPECT_FALSE(service().onError);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return peer.sawClose; }));
    // The microphone is stopped or was never kept.
    EXPECT_TRUE(vornix_test::waitUntil([&] { return !devices.last || !devices.last->running; }));
}

// ---- End to end with the loopback endpoint ------------------------------------------------------------------

struct EchoRecognizer : backend::live::Recognizer {
    // Opens successfully at once, and feed() ignores the audio. finish() always yields "hello", so
    // the loop has text to answer whatever was spoken.
    void open(std::function<void(bool)> done) override { done(true); }
    void begin() override {}
    void feed(const QByteArray&) override {}
    void finish(std::function<void(const QString&)> onText) override { onText(u"hello"_s); }
};

TEST_F(LiveService, SpeechIsAnsweredAloudThroughTheOfflineLoop) {
    plugins::firebase_core::FirebaseCorePlugin::registerWithRegistrar(
        registrar(u"FirebaseCorePlugin"_s), [] { return std::make_unique<EchoRecognizer>(); });
    service().endpointSource = nullptr;  // the set-up bridge's endpoint
    open();
    // Three loud chunks as speech, then twenty silent chunks after it.
    for (int i = 0; i < 3; ++i) devices.last->feed(level(3000, 3200));
    for (int i = 0; i < 20; ++i) devices.last->feed(QByteArray(3200, '\0'));
    // The whole round trip through the loopback endpoint gets a longer wait bound.
    ASSERT_TRUE(vornix_test::waitUntil([&] { return output && output->starts >= 1; }, 30000));
    EXPECT_TRUE(service().isTalking());
    // The reply arrives with a transcript as well as audio.
    EXPECT_FALSE(transcript.isEmpty());
    EXPECT_EQ(output->rate, 24000);

    vornix_test::run(service().disconnect());
    EXPECT_TRUE(vornix_test::waitUntil([&] { return !(devices.last && devices.last->running); }));
    EXPECT_EQ(connection, (QList<bool>{true, false}));
    // Disconnecting also ends any speaking stretch still open.
    EXPECT_EQ(talking.last(), false);
}

// ---- The composer's live mode ------------------------------------------------------------------------------

TEST(LiveLanguage, InterfaceLanguageNamesTheReplyLanguage) {
    EXPECT_EQ(ComposerVoice::liveLanguageName(u"yo"_s), u"Yoruba"_s);
    EXPECT_EQ(ComposerVoice::liveLanguageName(u"pcm"_s), u"Nigerian Pidgin"_s);
    // A code with no entry falls back to English.
    EXPECT_EQ(ComposerVoice::liveLanguageName(u"ko"_s), u"English"_s);
    EXPECT_EQ(ComposerVoice::liveInstruction(u"Yoruba"_s),
              u"You are Vornix, a vibrant and creative AI assistant. Reply in Yoruba. Adopt an energetic "
              "Afro-Caribbean accent when in English."_s);
}

// The middle bar (reach 80) never goes below 32; the outermost (the floor envelope, reach 18.8) stays
// between 7.52 and 18.8. The two waves never peak together, so neither quite reaches its reach.
TEST(LiveWaveformBars, TheMiddleBarReachesFurthestAndTheEdgesStayLow) {
    double minMid = 1e9, maxMid = 0, minEdge = 1e9, maxEdge = 0;
    // 2,001 evenly spaced phases from 0 to 1 inclusive.
    for (int step = 0; step <= 2000; ++step) {
        const double v = step / 2000.0;
        // Bar 19 is the middle bar and bar 0 the outermost.
        minMid = std::min(minMid, LiveWaveform::barHeight(19, v));
        maxMid = std::max(maxMid, LiveWaveform::barHeight(19, v));
        minEdge = std::min(minEdge, LiveWaveform::barHeight(0, v));
        maxEdge = std::max(maxEdge, LiveWaveform::barHeight(0, v));
    }
    // Each bar's floor is 0.4 of its reach: 0.4 × 80 = 32 and 0.4 × 18.8 = 7.52.
    EXPECT_NEAR(minMid, 32, 0.1);
    EXPECT_GT(maxMid, 72);
    EXPECT_LE(maxMid, 80);
    EXPECT_NEAR(minEdge, 7.52, 0.05);
    EXPECT_GT(maxEdge, 16);
    EXPECT_LE(maxEdge, 18.8);
    // The other waveform at bar 1 and phase 0 comes to 6 + 18 × (0.5 + 0.5 × sin 2.5), about
    // 20.39.
    EXPECT_NEAR(AnimatedWaveform::barHeight(1, 0), 6 + 18 * (0.5 + 0.5 * std::sin(2.5)), 1e-9);
}

class LiveComposer : public LiveService {
protected:
    // The box sits at y 400 with height 260, inside the 1024×700 root.
    LiveComposer() : root(QSize(1024, 700)) {
        box = new CustomChatBox(&controller, false, false, &intent, [](auto&&...) {}, false, &root);
        box->setGeometry(20, 400, 984, 260);
        root.show();
    }
    // Found by its object name, "live".
    QAbstractButton* liveButton() const { return box->findChild<QAbstractButton*>(u"live"_s); }
    QString toastText() const {
        QWidget* toast = ToastService::currentToast();
        // Empty when no toast is showing.
        return toast ? toast->accessibleName() : QString();
    }
    testsupport::RootView root;
    kit::TextController controller;
    IntentNotifier intent{std::nullopt};
    QPointer<CustomChatBox> box;
};

TEST_F(LiveComposer, TheLiveRowShowsAtOnceAndFollowsTheAssistant) {
    // The set-up is never acknowledged here, so the form's state before anything has opened can be
    // checked.
    peer.ackSetup = false;
    QAbstractButton* live = liveButton();
    ASSERT_TRUE(live);
    QTest::mouseClick(live, Qt::LeftButton);
    // Before anything has opened.
    EXPECT_TRUE(box->isLive());
    EXPECT_TRUE(box->liveForm()->isVisible());
    EXPECT_FALSE(box->textField()->isVisible());
    EXPECT_EQ(box->liveForm()->text(), u"Vornix is thinking..."_s);
    EXPECT_TRUE(box->liveForm()->waveform()->isAnimating());
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !peer.received.isEmpty(); }));
    peer.ack();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return devices.last && devices.last->running; }));

    // Connected and listening with the assistant silent, so the waveform is idle and still.
    EXPECT_EQ(box->liveWaveform()->key(), u"live_waveform_idle"_s);
    EXPECT_FALSE(box->liveWaveform()->isAnimating());
    speak(QByteArray(12000, '\x10'));
    // A quarter second of audio starts a batch, which switches the row to speaking.
    ASSERT_TRUE(vornix_test::waitUntil([&] { return box->isAssistantSpeaking(); }));
    EXPECT_EQ(box->liveForm()->text(), u"Vornix is speaking..."_s);
    EXPECT_EQ(box->liveWaveform()->key(), u"live_waveform_active"_s);
    EXPECT_TRUE(box->liveWaveform()->isAnimating());

    // Stop: the session ends, the speaking state and the waveform go, the input form comes back.
    QTest::mouseClick(box->liveForm()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !box->isLive(); }));
    EXPECT_FALSE(service().isConnected());
    EXPECT_FALSE(box->isAssistantSpeaking());
    EXPECT_EQ(box->liveWaveform()->key(), u"live_waveform_idle"_s);
    EXPECT_TRUE(box->textField()->isVisible());
    EXPECT_FALSE(box->liveForm()->waveform()->isAnimating());
    ASSERT_TRUE(vornix_test::waitUntil([&] { return peer.sawClose; }));
    // The microphone is released along with the session.
    EXPECT_FALSE(devices.last && devices.last->running);
}

TEST_F(LiveComposer, ASessionThatCannotOpenReturnsToTheInputFormWithTheReason) {
    // The close reason reaches the user as a toast, after the fixed prefix.
    peer.closeOnSetup = u"The service is busy."_s;
    QTest::mouseClick(liveButton(), Qt::LeftButton);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !box->isLive(); }));
    EXPECT_TRUE(box->textField()->isVisible());
    EXPECT_EQ(toastText(), u"Live voice could not connect: The service is busy."_s);
}

TEST_F(LiveComposer, AComposerClosingWhileConnectingEndsItAndHearsNothingMore) {
    peer.ackSetup = false;
    QTest::mouseClick(liveButton(), Qt::LeftButton);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !peer.received.isEmpty(); }));
    // Deleting the composer clears the service's callbacks at once, as the next two checks show.
    delete box;
    EXPECT_FALSE(service().onConnectionChanged);
    EXPECT_FALSE(service().onTalkingChanged);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return peer.sawClose; }));
    // A late acknowledgement after the close must not reopen anything.
    peer.ack();
    EXPECT_TRUE(vornix_test::staysFalse([&] { return service().isConnected() || devices.made != 0; }, 100))
        << "a late set-up answer reopened the session of a composer that is gone";
    EXPECT_FALSE(service().isConnected());
    EXPECT_EQ(devices.made, 0);  // the microphone never started
}

TEST_F(LiveComposer, ANarrowRowElidesItsTextButKeepsTheWaveformAndStopButton) {
    peer.ackSetup = false;
    QTest::mouseClick(liveButton(), Qt::LeftButton);
    // At 1,024 and 450 the text fits in full. Only at 200 does it have to be elided.
    for (int width : {1024, 450, 200}) {
        root.resize(width, 700);
        box->setGeometry(0, 400, width, 260);
        // Lets the layout apply the new width before anything is measured.
        QCoreApplication::processEvents();
        LiveForm* form = box->liveForm();
        const QRect inside = form->rect();
        EXPECT_TRUE(inside.contains(form->stopButton()->geometry())) << width;
        EXPECT_TRUE(inside.contains(form->waveform()->geometry())) << width;
        // The stop button keeps its fixed width of 28 at every width.
        EXPECT_EQ(form->stopButton()->width(), 28) << width;
        EXPECT_EQ(form->waveform()->width(), form->waveform()->sizeHint().width()) << width;
        // The text area always ends before the waveform begins, so they never overlap.
        EXPECT_LE(form->centre()->geometry().right(), form->waveform()->geometry().left()) << width;
        const int needed = form->centre()->fontMetrics().horizontalAdvance(form->text());
        // The text area is narrower than the text needs only at width 200, where it is elided.
        EXPECT_EQ(form->centre()->width() < needed, width == 200) << width;
    }
}

// The live session on the program's pages: the home page's session ends when a conversation is opened
// over it (no microphone stays open with nothing on screen saying so), and a session the conversation
// starts and stops there leaves the home composer as it was, ready for typing.
class LiveOnPages : public LiveService {
protected:
    LiveOnPages() : root(QSize(1100, 800)) {
        std::vector<kit::RouteNode> routes;
        // /app shows the home page. The thread route builds its page from the route's parameters.
        routes.push_back(kit::RouteNode::route(u"/app"_s, [](const kit::RouteState&) { return new DashboardHome; },
                                               kit::PageKind::Plain));
        routes.push_back(kit::RouteNode::route(u"/app/threads/:threadId"_s, [](const kit::RouteState& s) {
            return new ThreadDetails(ThreadRouteArgs::fromState(s));
        }));
        // The router starts on the home page.
        router = std::make_unique<kit::Router>(std::move(routes), u"/app"_s);
        auto* column = new QVBoxLayout(&root);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(router->rootNavigator());
        root.show();
    }
    ~LiveOnPages() override {
        // After addWidget the navigator is a child of root, and root is destroyed after router
        // because members are destroyed in reverse order. Deleting it first means no page outlives
        // the router.
        delete router->rootNavigator();
        router.reset();
    }
    static QAbstractButton* liveButtonOf(CustomChatBox* box) { return box->findChild<QAbstractButton*>(u"live"_s); }
    bool micOpen() const { return devices.last && devices.last->running; }

    // The provider container and scope are declared before root and router, so they exist before
    // any page is built and are destroyed after the pages.
    kit::ProviderContainer container;
    kit::ProviderScope scope{&container};
    testsupport::RootView root;
    std::unique_ptr<kit::Router> router;
};

TEST_F(LiveOnPages, ASessionEndsWithItsPageAndAnotherPageStopsOnlyItsOwn) {
    auto* home = root.findChild<DashboardHome*>();
    ASSERT_NE(home, nullptr);
    CustomChatBox* homeBox = home->composer();
    // A live session starts from the home page's composer.
    QTest::mouseClick(liveButtonOf(homeBox), Qt::LeftButton);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return micOpen() && service().isConnected(); }));

    // A conversation opened over the home page (from the side bar): the home page's session ends.
    router->push(u"/app/threads/t1"_s);
    clock.advance(400);   // the conversation has come in
    // The microphone's stop goes over its channel: it follows the session's end a turn later.
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !service().isConnected() && !micOpen(); }))
        << "connected " << service().isConnected() << ", microphone open " << micOpen();
    EXPECT_FALSE(homeBox->isLive());
    auto* thread = root.findChild<ThreadDetails*>();
    ASSERT_NE(thread, nullptr);
    // The conversation's own composer does not take over the home page's session.
    EXPECT_FALSE(thread->composer()->isLive());
    ASSERT_TRUE(vornix_test::waitUntil([&] { return peer.sawClose; }));

    // The conversation's own session, started and stopped there.
    peer.sawClose = false;
    QTest::mouseClick(liveButtonOf(thread->composer()), Qt::LeftButton);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return micOpen() && service().isConnected(); }));
    // The home composer stays as it is while the conversation runs its own session.
    EXPECT_FALSE(homeBox->isLive());
    QTest::mouseClick(thread->composer()->liveForm()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(vornix_test::waitUntil([&] { return !thread->composer()->isLive() && !micOpen(); }));
    EXPECT_FALSE(service().isConnected());

    // Back home: the input form, ready for typing, not a session that is gone.
    router->pop();
    clock.advance(400);
    EXPECT_TRUE(vornix_test::waitUntil([&] { return homeBox->textField()->isVisible(); })) << "no input form back home";
    EXPECT_FALSE(homeBox->isLive());
    // The home composer is not left waiting on a send either.
    EXPECT_FALSE(homeBox->isSending());
}

}  // namespace
