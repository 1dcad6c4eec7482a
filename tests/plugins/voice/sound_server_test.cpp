// Voice end to end on real sound devices: a private PulseAudio daemon with a null sink as the speaker
// and a pipe source as the microphone, fed espeak-ng speech at real-time pace from a helper thread. The
// conversation screen runs on the embedded backend (fresh data folder, no key) with the real
// microphone, speech, playback and live-voice bridges: live voice, dictation and read-aloud. They run
// in a child process that starts the daemon before anything touches the sound system (the sound
// library picks its server once per process), and are skipped, saying why, when it cannot start.
#include "tests/plugins/voice/voice_test_support.h"

#include "app/providers/firebase_auth_state_source.h"
#include "app/providers/firestore_user_doc_source.h"
#include "app/providers/providers.h"
#include "app/services/gemini_live_service.h"
#include "app/services/read_aloud_service.h"
#include "app/services/speech_service.h"
#include "backend/functions/functions_service.h"
#include "backend/live/live_server.h"
#include "backend/live/offline_live_session.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/live_voice_widgets.h"
#include "components/chat/read_aloud_action.h"
#include "docstore/document_store.h"
#include "kit/state/provider_container.h"
#include "kit/widgets/text_controller.h"
#include "pages/chat/chat_message_list.h"
#include "pages/chat/service_conversation_gateway.h"
#include "pages/chat/thread_details.h"
#include "pages/chat/thread_details_state.h"
#include "plugins/audio_player/host/audio_output.h"
#include "plugins/audio_player/host/audio_player_plugin.h"
#include "plugins/auth/client/firebase_auth.h"
#include "plugins/microphone/host/microphone_plugin.h"
#include "plugins/speech/host/speech_plugin.h"
#include "services/auth_service.h"
#include "services/chat_service.h"
#include "tests/app/core/app_test_support.h"
#include "tests/app/services/service_fixture.h"
#include "tests/support/await.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QtEndian>

#include <atomic>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <deque>
#include <thread>

using namespace Qt::StringLiterals;
using docstore::AuthContext;
using docstore::Write;

namespace {

// The microphone's side of the pipe source: 100 ms of 16 kHz mono PCM every 100 ms, silence unless
// speech is queued, as a microphone in a quiet room delivers.
class MicrophoneFeed {
public:
    static constexpr qsizetype kChunk = 3200;

    bool start(const QString& fifo) {
        _fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (_fd < 0) return false;
        _thread = std::thread([this] { run(); });
        return true;
    }
    void stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }
    ~MicrophoneFeed() { stop(); }

    // Queues speech; it goes out after what is queued already.
    void say(const QByteArray& pcm) {
        QMutexLocker lock(&_mutex);
        for (qsizetype at = 0; at < pcm.size(); at += kChunk) _queue.push_back(pcm.mid(at, kChunk).leftJustified(kChunk, '\0'));
        _spoken = false;
    }
    // Whether all queued speech has gone into the pipe.
    bool spoken() const { return _spoken; }

private:
    void run() {
        // A daemon that went away makes a write fail (EPIPE) instead of ending the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        auto next = std::chrono::steady_clock::now();
        const QByteArray silence(kChunk, '\0');
        while (!_stop) {
            QByteArray chunk = silence;
            {
                QMutexLocker lock(&_mutex);
                if (!_queue.empty()) {
                    chunk = _queue.front();
                    _queue.pop_front();
                    if (_queue.empty()) _spoken = true;
                }
            }
            // A full pipe (nobody reads the source) loses the chunk, as a microphone nobody records
            // from does; the writer never blocks, so it always stops when asked.
            const ssize_t n = ::write(_fd, chunk.constData(), size_t(chunk.size()));
            if (n < 0 && errno != EAGAIN) return;
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
        }
    }

    int _fd = -1;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _spoken{true};
    QMutex _mutex;
    std::deque<QByteArray> _queue;
};

// A PulseAudio daemon of this process alone: its own runtime, state and home folders under a
// temporary folder, no system or user configuration (-n with a script of its own), a unix socket that
// takes any local client, no pid file, no exit when idle. As root it runs as well (it warns that it is
// meant for users; --system would make it a system-wide daemon, which is not wanted).
class SoundServer {
public:
    // Made once and never destroyed: the environment stops it while the application still stands.
    static SoundServer& shared() {
        static SoundServer* server = new SoundServer;
        return *server;
    }
    bool isRunning() const { return _process.state() == QProcess::Running && _reason.isEmpty(); }
    const QString& reason() const { return _reason; }
    QString fifo() const { return _dir.filePath(u"microphone"_s); }
    // What the pipe source records: silence unless a test has queued speech.
    MicrophoneFeed& microphone() { return _feed; }

    void start() {
        const QString program = QStandardPaths::findExecutable(u"pulseaudio"_s);
        if (program.isEmpty()) {
            _reason = u"pulseaudio is not installed"_s;
            return;
        }
        if (!_dir.isValid()) {
            _reason = u"no temporary folder"_s;
            return;
        }
        const QString socket = _dir.filePath(u"native"_s);
        QFile script(_dir.filePath(u"server.pa"_s));
        if (!script.open(QIODevice::WriteOnly)) {
            _reason = u"cannot write the daemon's script"_s;
            return;
        }
        // The socket comes last: once it answers, the devices are there.
        script.write(u"load-module module-null-sink sink_name=vornix_speaker\n"
                     "load-module module-pipe-source source_name=vornix_microphone file=%2 format=s16le rate=16000 channels=1\n"
                     "set-default-sink vornix_speaker\n"
                     "set-default-source vornix_microphone\n"
                     "load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"_s.arg(socket, fifo()).toUtf8());
        script.close();
        QFile client(_dir.filePath(u"client.conf"_s));
        if (client.open(QIODevice::WriteOnly)) client.write("autospawn = no\n");
        client.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"PULSE_SERVER", "PULSE_SINK", "PULSE_SOURCE", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(u"HOME"_s, _dir.path());
        env.insert(u"XDG_RUNTIME_DIR"_s, _dir.path());
        env.insert(u"XDG_CONFIG_HOME"_s, _dir.filePath(u"config"_s));
        env.insert(u"PULSE_RUNTIME_PATH"_s, _dir.path());
        env.insert(u"PULSE_STATE_PATH"_s, _dir.filePath(u"state"_s));
        _process.setProcessEnvironment(env);
        // The daemon goes with this process, also when it is killed.
        _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(program, {u"-n"_s, u"-F"_s, script.fileName(), u"--daemonize=no"_s, u"--system=no"_s,
                                 u"--use-pid-file=no"_s, u"--exit-idle-time=-1"_s, u"--disallow-exit=yes"_s,
                                 u"--high-priority=no"_s, u"--realtime=no"_s, u"--no-cpu-limit=yes"_s,
                                 u"--disable-shm=yes"_s, u"--log-target=stderr"_s, u"--log-level=warning"_s});
        if (!_process.waitForStarted(5000)) {
            _reason = u"pulseaudio did not start: "_s + _process.errorString();
            return;
        }
        // Ready when its socket takes a connection.
        for (int i = 0; i < 100; ++i) {
            if (_process.state() != QProcess::Running) break;
            QLocalSocket probe;
            probe.connectToServer(socket);
            if (probe.waitForConnected(100) && QFile::exists(fifo())) break;
            _process.waitForFinished(50);
        }
        if (_process.state() != QProcess::Running || !QFile::exists(socket) || !QFile::exists(fifo())) {
            _process.kill();
            _process.waitForFinished(2000);
            _reason = u"pulseaudio did not come up: "_s + QString::fromLocal8Bit(_process.readAll()).trimmed();
            return;
        }
        // A pipe source with no writer records nothing at all; a microphone delivers all the time.
        if (!_feed.start(fifo())) {
            stop();
            _reason = u"cannot write to the pipe source"_s;
            return;
        }
        // Every sound client of this process talks to this daemon, and never spawns another.
        qputenv("PULSE_SERVER", (u"unix:"_s + socket).toUtf8());
        qputenv("PULSE_CLIENTCONFIG", client.fileName().toUtf8());
    }

    void stop() {
        _feed.stop();
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(3000)) {
                _process.kill();
                _process.waitForFinished(2000);
            }
        }
        _dir.remove();
    }

    // How many recordings (source outputs) or playbacks (sink inputs) the daemon has open now.
    static int streams(const QString& kind) {
        QProcess pactl;
        pactl.start(u"pactl"_s, {u"list"_s, u"short"_s, kind});
        if (!pactl.waitForFinished(5000)) return -1;
        return int(QString::fromUtf8(pactl.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size());
    }
    static int recordings() { return streams(u"source-outputs"_s); }
    static int playbacks() { return streams(u"sink-inputs"_s); }
    // Asks the daemon every 100 ms (each question is a process) until the count holds.
    static bool waitFor(const std::function<bool()>& done, int ms) {
        for (int waited = 0;; waited += 100) {
            if (done()) return true;
            if (waited >= ms) return false;
            test_support::spinFor(100);
        }
    }

private:
    QTemporaryDir _dir{QDir::tempPath() + u"/vornix-sound-XXXXXX"_s};
    MicrophoneFeed _feed;
    QProcess _process;
    QString _reason;
};

// The tests on the sound server run in a process of their own, started by VoiceEndToEnd below: the
// sound library keeps its connection for the life of the process, and the other tests of this
// executable see the machine as it is.
constexpr const char* kSoundChild = "VORNIX_VOICE_SOUND_SERVER_RUN";
bool isSoundChild() { return qEnvironmentVariableIsSet(kSoundChild); }

class SoundServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (isSoundChild()) SoundServer::shared().start();
    }
    void TearDown() override { SoundServer::shared().stop(); }
};
[[maybe_unused]] ::testing::Environment* const soundServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new SoundServerEnvironment);

// The lines the App logs (from any thread), for the ones a test looks for.
QMutex logMutex;
QStringList* logged = nullptr;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&logMutex);
    if (logged) *logged << message;
}

class VoiceOnSoundDevices : public app_test::ServiceFixture {
protected:
    void SetUp() override {
        if (!isSoundChild()) GTEST_SKIP() << "runs in a process of its own (VoiceEndToEnd)";
        if (!SoundServer::shared().isRunning())
            GTEST_SKIP() << "no private sound server: " << SoundServer::shared().reason().toStdString();
        ServiceFixture::SetUp();
        _set = true;
        plugins::microphone::MicrophonePlugin::registerWithRegistrar(registrar(u"MicrophonePlugin"_s));
        plugins::speech::SpeechPlugin::registerWithRegistrar(registrar(u"SpeechPlugin"_s));
        plugins::audio_player::AudioPlayerPlugin::registerWithRegistrar(registrar(u"AudioPlayerPlugin"_s));
        // The backend signs audio addresses by its clock; the App checks them by the wall clock.
        if (auto* manual = const_cast<backend::ManualClock*>(dynamic_cast<const backend::ManualClock*>(&backend().clock())))
            manual->set(QDateTime::currentDateTimeUtc());
        backend::functions::FunctionsService::setOfflineChunkDelayMs(0);
        testsupport::loadResources();
        ReadAloudAction::install();
        setAuthStateSource(&authState);
        setUserDocSource(&userDoc);
        ServiceConversationGateway::install();
        container = std::make_unique<kit::ProviderContainer>();
        scope = std::make_unique<kit::ProviderScope>(container.get());
        root = std::make_unique<testsupport::RootView>(QSize(1000, 800));
        new QVBoxLayout(root.get());
        root->layout()->setContentsMargins(0, 0, 0, 0);
        {
            QMutexLocker lock(&logMutex);
            logged = &lines;
        }
        previousHandler = qInstallMessageHandler(keepLog);
        QLoggingCategory::setFilterRules(u"vornix.composer.debug=true"_s);
    }
    void TearDown() override {
        if (!_set) return;
        qInstallMessageHandler(previousHandler);
        {
            QMutexLocker lock(&logMutex);
            logged = nullptr;
        }
        QLoggingCategory::setFilterRules(QString());
        test_support::await(ReadAloudService::instance().stop());
        test_support::await(GeminiLiveService::instance().disconnect());
        if (SpeechService::instance().isListening()) test_support::await(SpeechService::instance().stopListening());
        delete page;
        root.reset();
        scope.reset();
        container.reset();
        ReadAloudService::instance().releaseClient();
        GeminiLiveService::instance().releaseClient();
        SpeechService::instance().onError = nullptr;
        setConversationGateway(nullptr);
        setAuthStateSource(nullptr);
        setUserDocSource(nullptr);
        ServiceFixture::TearDown();
    }

    // A guest with consent given and a new thread, on its screen.
    QString openThread() {
        const QString uid = test_support::await(AuthService::auth().signInAnonymously()).user->uid;
        backend().documentStore().commit(AuthContext::admin(), {Write::set(u"users/"_s + uid, {{u"allowConsent"_s, true}})});
        threadId = test_support::await(ChatService::createThread(uid, u"Voice"_s));
        ThreadRouteArgs args;
        args.threadId = threadId;
        page = new ThreadDetails(args, root.get());
        root->layout()->addWidget(page);
        root->show();
        EXPECT_TRUE(spinUntil([&] { return !page->state()->owner().isEmpty(); }));
        return uid;
    }
    CustomChatBox* composer() const { return page->composer(); }
    QAbstractButton* button(const QString& name) const { return composer()->findChild<QAbstractButton*>(name); }
    ChatBubble* bubbleOf(const QString& id) const { return qobject_cast<ChatBubble*>(page->list()->shownWidget(id)); }
    int generateCalls() const {
        int n = 0;
        for (const auto& [name, payload] : functionCalls()) n += name == u"generateAudio"_s;
        return n;
    }
    // Logged lines that carry any of the session's transcripts.
    QStringList linesWithTranscripts() const {
        QMutexLocker lock(&logMutex);
        QStringList out;
        for (const QString& l : lines)
            for (const QString& t : transcripts)
                if (!t.trimmed().isEmpty() && l.contains(t.trimmed())) out << l;
        return out;
    }

    MicrophoneFeed& feed = SoundServer::shared().microphone();
    FirebaseAuthStateSource authState;
    FirestoreUserDocSource userDoc;
    std::unique_ptr<kit::ProviderContainer> container;
    std::unique_ptr<kit::ProviderScope> scope;
    std::unique_ptr<testsupport::RootView> root;
    ThreadDetails* page = nullptr;
    QString threadId;
    QStringList lines;
    QStringList transcripts;  // the live session's transcripts, as they came
    QList<bool> talking;  // the live session's speaking state, as it changed
    QtMessageHandler previousHandler = nullptr;

private:
    bool _set = false;
};

// Live voice on the conversation screen: the form shows at once, the session records from the
// microphone, the user's words are answered aloud with a transcript once the speech has ended (its
// words never in the log),
// speech over the answer stops it, and stop closes the session and releases the microphone.
TEST_F(VoiceOnSoundDevices, LiveVoiceAnswersSpeechIsInterruptedAndStopReleasesTheDevices) {
    openThread();
    ASSERT_TRUE(button(u"live"_s));
    QTest::mouseClick(button(u"live"_s), Qt::LeftButton);
    EXPECT_TRUE(composer()->isLive());
    ASSERT_TRUE(spinUntil([&] { return GeminiLiveService::instance().isConnected(); }, 30000));
    ASSERT_TRUE(SoundServer::waitFor([] { return SoundServer::recordings() == 1; }, 10000));
    // Watch the speaking state and the transcripts from here (the composer's callbacks are set; ours
    // wrap them).
    auto composerTalking = GeminiLiveService::instance().onTalkingChanged;
    GeminiLiveService::instance().onTalkingChanged = [this, composerTalking](bool v) {
        talking << v;
        if (composerTalking) composerTalking(v);
    };
    auto composerTranscript = GeminiLiveService::instance().onTranscript;
    GeminiLiveService::instance().onTranscript = [this, composerTranscript](const QString& text) {
        transcripts << text;
        if (composerTranscript) composerTranscript(text);
    };

    feed.say(voice_test::speech16k(u"hello how are you"_s));
    bool talkedBeforeTheEnd = false;
    ASSERT_TRUE(spinUntil([&] {
        if (composer()->isAssistantSpeaking() && !feed.spoken()) talkedBeforeTheEnd = true;
        return composer()->isAssistantSpeaking();
    }, 30000));
    EXPECT_FALSE(talkedBeforeTheEnd) << "the answer began while the user was still speaking";
    EXPECT_EQ(composer()->liveForm()->text(), u"Vornix is speaking..."_s);
    EXPECT_EQ(composer()->liveWaveform()->key(), u"live_waveform_active"_s);
    const qsizetype firstAnswer = transcripts.size();
    EXPECT_GE(firstAnswer, 1);
    ASSERT_TRUE(SoundServer::waitFor([] { return SoundServer::playbacks() >= 1; }, 10000));

    // The user talks over the answer (many seconds long): it stops, and the new words are answered.
    feed.say(voice_test::speech16k(u"stop please"_s));
    ASSERT_TRUE(spinUntil([&] { return talking.size() >= 3; }, 30000)) << talking.size();
    EXPECT_EQ(talking.mid(0, 3), (QList<bool>{true, false, true}));
    EXPECT_GT(transcripts.size(), firstAnswer);
    // The conversation's words stay out of the log, debug output included.
    EXPECT_EQ(linesWithTranscripts(), QStringList());

    // Stop while it speaks: the input form is back, the session is closed on both sides and the
    // microphone released.
    QTest::mouseClick(composer()->liveForm()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !composer()->isLive(); }));
    EXPECT_FALSE(GeminiLiveService::instance().isConnected());
    EXPECT_FALSE(composer()->isAssistantSpeaking());
    EXPECT_TRUE(composer()->textField()->isVisible());
    ASSERT_TRUE(SoundServer::waitFor([] { return SoundServer::recordings() == 0; }, 10000));
    // The endpoint lives under the set-up bridge's registrar, beside every other registrar.
    QObject* registry = registrar(u"LiveEndpointProbe"_s)->parent();
    auto* server = registry ? registry->findChild<backend::live::LiveServer*>() : nullptr;
    ASSERT_TRUE(server);
    EXPECT_TRUE(spinUntil([&] { return server->findChildren<backend::live::OfflineLiveSession*>().isEmpty(); }));
}

// What the speaker sends out, recorded from its monitor with a short latency: the stretches of sound
// (start and end in ms from the recording's start), 10 ms at a time.
struct Heard {
    qint64 fromMs;
    qint64 toMs;
};
QList<Heard> soundIn(const QByteArray& pcm24k) {
    constexpr qsizetype kWindow = 240;  // 10 ms
    QList<Heard> out;
    std::optional<qint64> on;
    const qsizetype samples = pcm24k.size() / 2;
    for (qsizetype at = 0; at + kWindow <= samples; at += kWindow) {
        int peak = 0;
        for (qsizetype i = at; i < at + kWindow; ++i)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(pcm24k.constData() + 2 * i))));
        const qint64 ms = at / 24;
        if (peak > 1000 && !on) on = ms;
        if (peak <= 1000 && on) {
            out << Heard{*on, ms};
            on.reset();
        }
    }
    if (on) out << Heard{*on, samples / 24};
    return out;
}

// The speaker bridge's device path: clips played one after the other (each started when the previous
// says it has finished, as the live answers and read-aloud do) are each heard to their end: a clip
// that says it has finished while the stream still holds its last part must not lose that part to the
// next one. The silence between them is kept as a figure of the run.
TEST_F(VoiceOnSoundDevices, ClipsPlayedOneAfterTheOtherAreEachHeardToTheirEnd) {
    const QString recorder = QStandardPaths::findExecutable(u"parecord"_s);
    if (recorder.isEmpty()) GTEST_SKIP() << "parecord is not installed";
    QAudioFormat format;
    format.setSampleRate(24000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    auto tone = [](int ms) {
        QByteArray pcm(24 * ms * 2, '\0');
        for (int i = 0; i < 24 * ms; ++i)
            qToLittleEndian(qint16(8000 * std::sin(2 * M_PI * 440.0 * i / 24000.0)), pcm.data() + 2 * i);
        return pcm;
    };
    // A long sentence, a short one, and one shorter than the stream's buffer.
    const QList<int> clipsMs{900, 300, 60};

    QTemporaryDir dir;
    QProcess record;
    record.start(recorder, {u"--latency-msec=10"_s, u"--raw"_s, u"--format=s16le"_s, u"--rate=24000"_s,
                            u"--channels=1"_s, u"-d"_s, u"vornix_speaker.monitor"_s, dir.filePath(u"heard.raw"_s)});
    ASSERT_TRUE(record.waitForStarted(5000));
    ASSERT_TRUE(SoundServer::waitFor([] { return SoundServer::recordings() == 1; }, 10000));
    test_support::spinFor(300);

    plugins::audio_player::SystemAudioOutput output;
    qsizetype next = 0;
    std::optional<QString> refused;
    QObject::connect(&output, &plugins::audio_player::AudioOutput::finished, [&] {
        if (next < clipsMs.size()) refused = output.start(format, tone(clipsMs[next++]));
        else ++next;
    });
    refused = output.start(format, tone(clipsMs[next++]));
    ASSERT_EQ(refused, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return next > clipsMs.size(); })) << next;
    EXPECT_EQ(refused, std::nullopt);
    test_support::spinFor(300);
    record.terminate();
    ASSERT_TRUE(record.waitForFinished(5000));
    QFile file(dir.filePath(u"heard.raw"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    // All the sound there is, is the clips' length (none cut short).
    const QList<Heard> heard = soundIn(file.readAll());
    ASSERT_FALSE(heard.isEmpty());
    qint64 total = 0;
    for (const Heard& h : heard) total += h.toMs - h.fromMs;
    qint64 silences = 0;
    for (qsizetype i = 1; i < heard.size(); ++i) silences += heard[i].fromMs - heard[i - 1].toMs;
    RecordProperty("silence_between_clips_ms", int(silences));
    EXPECT_GE(total, 900 + 300 + 60 - 30) << "sound heard: " << total << " ms in " << heard.size() << " stretches";
}

// Dictation on the conversation screen: partial results grow after the base text while the user is
// still speaking; stopping ends the run and releases the microphone.
TEST_F(VoiceOnSoundDevices, DictationGrowsTheFieldAfterTheBaseTextWhileTheUserSpeaks) {
    openThread();
    kit::TextController* field = page->state()->controller();
    field->setText(u"Note:"_s);
    QStringList seen;
    bool beforeTheEnd = false;
    QObject watching;  // goes before what the connection writes to
    QObject::connect(field, &kit::TextController::textChanged, &watching, [&](const QString& t) {
        seen << t;
        if (!feed.spoken()) beforeTheEnd = true;
    });
    QTest::mouseClick(button(u"mic"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return SpeechService::instance().isListening(); }, 30000));
    ASSERT_TRUE(SoundServer::waitFor([] { return SoundServer::recordings() == 1; }, 10000));
    EXPECT_TRUE(composer()->isDictating());

    feed.say(voice_test::speech16k(u"hello how are you today my friend"_s));
    ASSERT_TRUE(spinUntil([&] { return feed.spoken(); }));
    test_support::spinFor(600);   // the user pauses before tapping
    QTest::mouseClick(button(u"pulsingMic"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !composer()->isDictating() && !SpeechService::instance().isListening(); }));

    ASSERT_GE(seen.size(), 2) << seen.join(u" | "_s).toStdString();
    EXPECT_TRUE(beforeTheEnd) << "no partial result while the user was speaking";
    for (const QString& t : seen) EXPECT_TRUE(t.startsWith(u"Note: "_s)) << t.toStdString();
    EXPECT_GT(seen.last().size(), seen.first().size()) << seen.join(u" | "_s).toStdString();
    EXPECT_EQ(field->text(), seen.last());
    EXPECT_EQ(composer()->textField()->textCursor().position(), field->text().size());
    ASSERT_TRUE(SoundServer::waitFor([] { return SoundServer::recordings() == 0; }, 10000));
}

// The reading states a bubble went through, without the moment between the address being known and
// the player saying that it plays (nothing shows then: neither the ring nor pause).
QList<int> withoutHandOver(const QList<int>& states) {
    QList<int> out;
    for (qsizetype i = 0; i < states.size(); ++i)
        if (!(states[i] == 0 && i + 1 < states.size() && states[i + 1] == 2)) out << states[i];
    return out;
}

// Read-aloud of an answer on the conversation screen: the ring while the backend speaks it, playing,
// paused and playing again, the end; the next reading plays the stored address without generating,
// and after the answer is regenerated a new one is generated.
TEST_F(VoiceOnSoundDevices, ReadAloudGeneratesPausesResumesEndsThenReusesTheAddressUntilRegenerated) {
    const QString uid = openThread();
    QTest::keyClicks(composer()->textField(), u"Who are you?"_s);
    QTest::keyClick(composer()->textField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return page->state()->documents().size() == 2 && !page->state()->isSending(); }));
    QString answer;
    for (const auto& d : page->state()->documents())
        if (d.value(u"sender"_s).toString() != uid) answer = d.value(u"id"_s).toString();
    const QString path = u"users/%1/threads/%2/chats/%3"_s.arg(uid, threadId, answer);
    ASSERT_TRUE(spinUntil([&] { return backend().documentStore().get(AuthContext::admin(), path).data.value(u"status"_s) == u"completed"_s; }));
    // A short answer, so that its reading ends soon.
    backend().documentStore().commit(AuthContext::admin(), {Write::update(path, {{u"text"_s, u"Hello there."_s}})});
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->input().text == u"Hello there."_s; }));

    auto readFromMenu = [&] {
        ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->findAction(u"more"_s); }));
        ASSERT_TRUE(chooseFromMenu(qobject_cast<QAbstractButton*>(bubbleOf(answer)->findAction(u"more"_s)), u"read_aloud"_s));
    };
    QList<int> states;
    QObject watching;  // goes before what the connection writes to
    QObject::connect(&ReadAloudService::instance(), &ReadAloudService::changed, &watching, [&] {
        const int s = ReadAloudAction::readingState(answer);
        if (states.isEmpty() || states.last() != s) states << s;
    });
    auto tapReading = [&] {
        ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->findAction(u"reading"_s); }));
        qobject_cast<QAbstractButton*>(bubbleOf(answer)->findAction(u"reading"_s))->click();
    };

    readFromMenu();
    EXPECT_EQ(ReadAloudAction::readingState(answer), 1);  // the ring at once
    ASSERT_TRUE(spinUntil([&] { return ReadAloudAction::readingState(answer) == 2; }));
    ASSERT_TRUE(SoundServer::waitFor([] { return SoundServer::playbacks() == 1; }, 10000));
    tapReading();
    ASSERT_TRUE(spinUntil([&] { return ReadAloudAction::readingState(answer) == 3; }));
    tapReading();
    ASSERT_TRUE(spinUntil([&] { return ReadAloudAction::readingState(answer) == 2; }));
    ASSERT_TRUE(spinUntil([&] { return !ReadAloudService::instance().currentChatId(); }));
    EXPECT_EQ(withoutHandOver(states), (QList<int>{1, 2, 3, 2, 0})) << states.size();
    EXPECT_EQ(generateCalls(), 1);
    EXPECT_FALSE(bubbleOf(answer)->findAction(u"reading"_s));

    // Again: the stored address plays, nothing is generated.
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer)->input().message.audioUrls.has_value(); }));
    states.clear();
    readFromMenu();
    ASSERT_TRUE(spinUntil([&] { return !ReadAloudService::instance().currentChatId(); }));
    EXPECT_EQ(withoutHandOver(states), (QList<int>{2, 0}));
    EXPECT_EQ(generateCalls(), 1);

    // Regenerated: the stored address is gone with the old text, so the reading is generated anew.
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->findAction(u"regenerate"_s); }));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(bubbleOf(answer)->findAction(u"regenerate"_s)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] {
        const QVariantMap m = backend().documentStore().get(AuthContext::admin(), path).data;
        return m.value(u"timesRegenerated"_s).toLongLong() == 1 && m.value(u"status"_s) == u"completed"_s;
    }));
    ASSERT_TRUE(spinUntil([&] { return bubbleOf(answer) && bubbleOf(answer)->input().text != u"Hello there."_s &&
                                       !bubbleOf(answer)->input().message.audioUrls; }));
    readFromMenu();
    ASSERT_TRUE(spinUntil([&] { return ReadAloudAction::readingState(answer) == 2; }));
    EXPECT_EQ(generateCalls(), 2);
}

// Runs the tests above in a child process of this executable with the private sound server; skipped,
// with the daemon's own words, when the daemon cannot start there.
TEST(VoiceEndToEnd, OnAPrivateSoundServerInAProcessOfItsOwn) {
    if (isSoundChild()) GTEST_SKIP() << "this is the child";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSoundChild), u"1"_s);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=VoiceOnSoundDevices.*"_s});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(240000);
    const QString out = QString::fromLocal8Bit(child.readAll());
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
        FAIL() << "the child did not end:\n" << out.toStdString();
    }
    const qsizetype skipped = out.indexOf(u"no private sound server: "_s);
    if (skipped >= 0) GTEST_SKIP() << out.mid(skipped, out.indexOf(u'\n', skipped) - skipped).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(u"[  PASSED  ]"_s) && !out.contains(u"[  FAILED  ]"_s)) << out.toStdString();
}

}  // namespace
