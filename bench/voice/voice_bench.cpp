// Voice costs: a read-aloud state change with 200 answers on screen (UI thread), the first and later
// starts of dictation (with the UI thread's longest stall while the decoder loads), loading the speech
// decoder once, decoding espeak-ng speech (made here, at 16 kHz) as a fraction of its duration, the
// offline live loop's first answer (its first audio frame, and playback starting in the live form),
// the silences inside a live answer (between its clips, and "speaking" with nothing playing), idle
// listening in the live form, a dictation partial reaching the field, and the start of a
// read-aloud playback (generated and from the stored address). The rounds are as few as each figure
// needs, so that the whole program ends within two minutes on two cores (most rounds run at the pace
// of real speech).
#include "app/services/read_aloud_service.h"
#include "bench/bench_main.h"
#include "bench/service_environment.h"
#include "kit/async/task.h"
#include "backend/functions/speech_synthesizer.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/read_aloud_action.h"
#include "plugins/microphone/host/pcm_converter.h"
#include "backend/live/live_server.h"
#include "plugins/speech/host/decoder_recognizer.h"
#include "plugins/speech/host/speech_decoder.h"
#include "plugins/speech/host/speech_plugin.h"
#include "plugins/audio_player/host/audio_output.h"
#include "plugins/audio_player/host/audio_player_plugin.h"
#include "plugins/audio_player/protocol.h"
#include "plugins/firebase_core/host/firebase_core_plugin.h"
#include "app/services/gemini_live_service.h"
#include "app/services/speech_service.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/live_voice_widgets.h"
#include "docstore/document_store.h"
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "kit/widgets/text_controller.h"
#include "services/auth_service.h"
#include "tests/app/core/app_test_support.h"
#include "tests/plugins/voice/voice_test_support.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QVBoxLayout>
#include <QAbstractButton>
#include <QStandardPaths>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QtEndian>
#include <QTimer>
#include <QWebSocket>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <deque>
#include <functional>

using namespace Qt::StringLiterals;
using plugins::speech::SpeechDecoder;

namespace {

// A figure of several rounds as its median and its worst value.
void reportMedianAndWorst(benchmark::State& state, const char* name, std::vector<double> values) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    state.counters[std::string(name) + "_median"] = values[values.size() / 2];
    state.counters[std::string(name) + "_worst"] = values.back();
}

void BM_ReadingStateChangeWith200Answers(benchmark::State& state) {
    QWidget page;
    page.resize(900, 20000);
    auto* layout = new QVBoxLayout(&page);
    ReadAloudAction::install();
    for (int i = 0; i < 200; ++i) {
        ChatBubble::Input in;
        in.text = u"Answer number %1 with **some** text and a [link](https://example.org)."_s.arg(i);
        in.message.id = u"m%1"_s.arg(i);
        in.message.text = in.text;
        layout->addWidget(new ChatBubble(in, &page));
    }
    page.show();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        ReadAloudService::instance().startGenerating(u"m%1"_s.arg(i++ % 200));
    }
}
BENCHMARK(BM_ReadingStateChangeWith200Answers)->Unit(benchmark::kMicrosecond);

// Registered before anything loads the speech decoder: its first round is the first start after launch.
void BM_DictationStart(benchmark::State& state);
BENCHMARK(BM_DictationStart)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

QByteArray speech16k(const QString& text) {
    const QByteArray wav = backend::functions::SpeechSynthesizer::synthesizeNow(text, u"en"_s);
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    plugins::microphone::PcmConverter converter(format, 16000);
    return converter.convert(wav.mid(44));
}

// Waits on the event loop for the decoder's answers.
bool waitFor(const bool& done) {
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done;
}

// The bare first load of the decoder in a process. Dictation's first start (run before) loads it in this
// one, so the load is then timed in a fresh run of this program that runs only this benchmark, and its
// figure is reported here: one run of the program prints every figure.
double firstLoadInFreshProcess(QString* error) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({u"--benchmark_filter=^BM_DecoderFirstLoad/"_s, u"--benchmark_format=json"_s});
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start();
    if (!child.waitForFinished(180000) || child.exitCode() != 0) {
        *error = u"the fresh run did not finish"_s;
        return -1;
    }
    const QJsonArray runs = QJsonDocument::fromJson(child.readAllStandardOutput()).object().value(u"benchmarks"_s).toArray();
    for (const QJsonValue& run : runs) {
        const QJsonObject o = run.toObject();
        if (o.value(u"error_occurred"_s).toBool()) {
            *error = o.value(u"error_message"_s).toString();
            return -1;
        }
        if (o.contains(u"real_time"_s)) return o.value(u"real_time"_s).toDouble() / 1000.0;  // reported in ms
    }
    *error = u"the fresh run printed no figure"_s;
    return -1;
}

void BM_DecoderFirstLoad(benchmark::State& state) {
    if (SpeechDecoder::instance().isLoaded()) {
        QString error;
        const double seconds = firstLoadInFreshProcess(&error);
        if (seconds < 0) state.SkipWithError(error.toUtf8().constData());
        for (auto _ : state) {
            if (seconds >= 0) state.SetIterationTime(seconds);
        }
        return;
    }
    for (auto _ : state) {
        bool done = false;
        bool ok = false;
        QElapsedTimer t;
        t.start();
        [](bool* d, bool* o) -> QCoro::Task<> {
            const auto modelDir = SpeechDecoder::defaultModelDir();
            *o = co_await SpeechDecoder::instance().load(modelDir);
            *d = true;
        }(&done, &ok);
        waitFor(done);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!ok) state.SkipWithError("no speech model");
    }
}
BENCHMARK(BM_DecoderFirstLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Speech fed in 100 ms chunks as fast as the decoder takes them; "rtf" is decoding time over the
// speech's duration. "final_ms" is the wait for the final result after the last chunk.
void BM_DecodeSpeech(benchmark::State& state) {
    const QByteArray pcm = speech16k(u"Please tell me about the markets in Accra and the music they play on weekends"_s);
    const double seconds = double(pcm.size()) / 32000.0;
    QObject context;
    double rtf = 0, finalMs = 0;
    for (auto _ : state) {
        SpeechDecoder& d = SpeechDecoder::instance();
        d.begin();
        QElapsedTimer t;
        t.start();
        int pending = 0;
        for (qsizetype at = 0; at < pcm.size(); at += 3200) {
            ++pending;
            d.feed(pcm.mid(at, 3200), &context, [&pending](const QString&) { --pending; });
        }
        bool fed = false;
        QElapsedTimer tail;
        while (pending > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tail.start();
        fed = true;
        bool done = false;
        QString text;
        d.finish(&context, [&](const QString& words) {
            text = words;
            done = true;
        });
        waitFor(done);
        finalMs = double(tail.nsecsElapsed()) / 1e6;
        rtf = double(t.nsecsElapsed()) / 1e9 / seconds;
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        (void)fed;
    }
    state.counters["rtf"] = rtf;
    state.counters["final_ms"] = finalMs;
    state.counters["speech_s"] = seconds;
}
BENCHMARK(BM_DecodeSpeech)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The offline live loop end to end over its socket: speech streamed at real-time pace (100 ms chunks),
// then silence; "answer_ms" runs from the end of the speech to the first answer audio frame, which
// includes the 500 ms of silence that mark the end of an utterance ("unanswered": rounds given up
// after 5 s).
void BM_LiveLoopFirstAnswer(benchmark::State& state) {
    const QByteArray speech = speech16k(u"hello how are you"_s);
    backend::live::LiveServer server([] { return std::make_unique<plugins::speech::DecoderRecognizer>(); });
    server.start();
    auto pace = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    std::vector<double> waits;
    int unanswered = 0;
    for (auto _ : state) {
        // A session per round: the answer of the last one never overlaps this one.
        QWebSocket client;
        bool answered = false, setUp = false;
        QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString& text) {
            if (text.contains(u"setupComplete"_s)) setUp = true;
            if (text.contains(u"inlineData"_s)) answered = true;
        });
        client.open(QUrl(server.endpoint()));
        while (client.state() != QAbstractSocket::ConnectedState) pace(5);
        client.sendTextMessage(u"{\"setup\":{\"model\":\"models/offline\"}}"_s);
        waitFor(setUp);
        auto send = [&](const QByteArray& pcm) {
            const QJsonObject audio{{u"mimeType"_s, u"audio/pcm;rate=16000"_s},
                                    {u"data"_s, QString::fromLatin1(pcm.toBase64())}};
            client.sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{u"realtimeInput"_s, QJsonObject{{u"audio"_s, audio}}}})
                    .toJson(QJsonDocument::Compact)));
        };
        for (qsizetype at = 0; at < speech.size(); at += 3200) {
            send(speech.mid(at, 3200));
            pace(100);
        }
        QElapsedTimer sinceVoice;
        sinceVoice.start();
        while (!answered && sinceVoice.elapsed() < 5000) {
            send(QByteArray(3200, '\0'));
            pace(100);
        }
        if (!answered) ++unanswered;
        waits.push_back(double(sinceVoice.nsecsElapsed()) / 1e6);
        state.SetIterationTime(double(sinceVoice.nsecsElapsed()) / 1e9);
        client.close();
        pace(200);
    }
    std::sort(waits.begin(), waits.end());
    state.counters["answer_ms_median"] = waits[waits.size() / 2];
    state.counters["answer_ms_worst"] = waits.back();
    state.counters["unanswered"] = unanswered;
}
BENCHMARK(BM_LiveLoopFirstAnswer)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- On the bridges, as in the running program --------------------------------------------------------

// The engine with the App's messenger and a registry, as the host sets them up.
struct Bridges {
    engine::Engine engine;
    engine::AbiMessenger app{engine.api()};
    engine::BasicPluginRegistry registry{engine.messenger(), nullptr};
    Bridges() { engine::setAppMessenger(&app); }
    ~Bridges() { engine::setAppMessenger(nullptr); }
    engine::PluginRegistrar* registrar(const char* name) { return registry.registrarForPlugin(QString::fromLatin1(name)); }
};

// An output device that starts at once and notes when it was asked to.
class TimedOutput : public plugins::audio_player::AudioOutput {
public:
    using AudioOutput::AudioOutput;
    std::optional<QString> start(const QAudioFormat&, const QByteArray& pcm) override {
        ++starts;
        bytes = pcm.size();
        return std::nullopt;
    }
    void pause() override {}
    void resume() override {}
    void stop() override {}
    int starts = 0;
    qsizetype bytes = 0;
};

void pace(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool paceUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done();
}

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The composer alone in a shown window, with its own field and no pending intent; the composer
// goes before the field it writes to.
struct ComposerWindow {
    testsupport::RootView root{QSize(1024, 700)};
    kit::TextController controller;
    IntentNotifier intent{std::nullopt};
    CustomChatBox* box = new CustomChatBox(&controller, false, false, &intent, [](auto&&...) {}, false, &root);
    ComposerWindow() {
        box->setGeometry(20, 400, 984, 260);
        root.show();
    }
    ~ComposerWindow() { delete box; }
};

// Idle listening in the live form: the composer's live button, the session open on the loopback
// endpoint's offline loop, the microphone delivering silence every 100 ms (gated and sent), the
// thinking waveform animating. "cpu_pct" is the whole process's CPU time over the window, in percent
// of one core (the window is the argument, in ms).
// The microphone of a live session: a chunk every 100 ms, the queued words first and silence after
// them; wordsEnded runs when the last queued word has been fed.
void speakInto(QTimer& microphone, voice_test::ScriptedDevices& devices, std::deque<QByteArray>& words,
               std::function<void()> wordsEnded) {
    microphone.setTimerType(Qt::PreciseTimer);
    QObject::connect(&microphone, &QTimer::timeout, [&devices, &words, wordsEnded = std::move(wordsEnded)] {
        if (!devices.last) return;
        if (words.empty()) return devices.last->feed(QByteArray(3200, '\0'));
        devices.last->feed(words.front());
        words.pop_front();
        if (words.empty()) wordsEnded();
    });
    microphone.start(100);
}

void BM_IdleListeningInTheLiveForm(benchmark::State& state) {
    Bridges bridges;
    voice_test::ScriptedDevices devices;
    plugins::microphone::MicrophonePlugin::registerWithRegistrar(bridges.registrar("MicrophonePlugin"), devices.devices());
    plugins::audio_player::AudioPlayerPlugin::registerWithRegistrar(bridges.registrar("AudioPlayerPlugin"),
                                                                    [](QObject* p) { return new TimedOutput(p); });
    plugins::firebase_core::FirebaseCorePlugin::registerWithRegistrar(bridges.registrar("FirebaseCorePlugin"));
    testsupport::loadResources();
    {
        ComposerWindow window;
        CustomChatBox* box = window.box;
        box->findChild<QAbstractButton*>(u"live"_s)->click();
        if (!paceUntil([&] { return GeminiLiveService::instance().isConnected() && devices.last && devices.last->running; },
                       60000)) {
            state.SkipWithError("the live session did not open");
            for (auto _ : state) {}
            return;
        }
        QTimer microphone;
        QObject::connect(&microphone, &QTimer::timeout, [&] {
            if (devices.last) devices.last->feed(QByteArray(3200, '\0'));
        });
        microphone.start(100);
        pace(1000);
        const int windowMs = int(state.range(0));
        double pct = 0;
        for (auto _ : state) {
            const double cpu0 = processCpuSeconds();
            QElapsedTimer wall;
            wall.start();
            // The application's own loop, idle between events (not a polling loop, which would be
            // all the CPU there is).
            QEventLoop idle;
            QTimer::singleShot(windowMs, &idle, &QEventLoop::quit);
            idle.exec();
            const double seconds = double(wall.nsecsElapsed()) / 1e9;
            pct = 100.0 * (processCpuSeconds() - cpu0) / seconds;
            state.SetIterationTime(seconds);
        }
        state.counters["cpu_pct"] = pct;
        state.counters["animating"] = box->liveForm()->waveform()->isAnimating() ? 1 : 0;
        microphone.stop();
        state.counters["live"] = box->isLive() ? 1 : 0;
        test_support::await(GeminiLiveService::instance().disconnect());
    }
    GeminiLiveService::instance().releaseClient();
}
BENCHMARK(BM_IdleListeningInTheLiveForm)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The App's messenger with a watch on one event channel: `onEvent` sees each success event there
// before the App's listener does, as it arrives on the App's side.
class WatchingMessenger final : public engine::BinaryMessenger {
public:
    WatchingMessenger(engine::BinaryMessenger& inner, QString channel) : _inner(inner), _channel(std::move(channel)) {}
    void send(const QString& channel, const QByteArray& message, ReplyHandler onReply) override {
        _inner.send(channel, message, std::move(onReply));
    }
    void setMessageHandler(const QString& channel, MessageHandler handler) override {
        if (handler && channel == _channel) {
            handler = [this, inner = std::move(handler)](const QByteArray& message, Reply reply) {
                const engine::MethodResponse event =
                    engine::envelope::decodeResponse(engine::StandardCodec::standard(), message);
                if (event.kind == engine::MethodResponse::Kind::Success && onEvent) onEvent(event.value);
                inner(message, std::move(reply));
            };
        }
        _inner.setMessageHandler(channel, std::move(handler));
    }
    std::optional<engine::TextureLease> acquireTexture(qint64 textureId) override {
        return _inner.acquireTexture(textureId);
    }
    std::function<void(const QVariant&)> onEvent;

private:
    engine::BinaryMessenger& _inner;
    QString _channel;
};

// The offline live loop from the composer's live form, on the App's bridges: speech from the
// microphone at real-time pace (100 ms chunks, then silence as a quiet room gives), the answer played
// through the playback bridge on a scripted output device that starts at once. Per round, from the end
// of the words (so with the 500 ms of silence that end an utterance): "output_ms" to the host's output
// being started, "playing_ms" to the App's live player reporting "playing" (the figure that counts);
// "cpu_ms" is the process's CPU time over the same span (the embedded endpoint and its decoder run in
// this process). "unanswered": rounds given up after 5 s. After the figure the rest of the answer is
// ended at once rather than heard out, which the next round's figure does not depend on.
void BM_LiveLoopPlaybackStart(benchmark::State& state) {
    engine::Engine engine;
    engine::AbiMessenger abi{engine.api()};
    WatchingMessenger app{abi, QString::fromLatin1(plugins::audio_player::kEventsChannelPrefix) + u"live_voice"_s};
    engine::BasicPluginRegistry registry{engine.messenger(), nullptr};
    engine::setAppMessenger(&app);
    voice_test::ScriptedDevices devices;
    std::optional<QElapsedTimer> outputStarted, playing;
    plugins::microphone::MicrophonePlugin::registerWithRegistrar(registry.registrarForPlugin(u"MicrophonePlugin"_s),
                                                                 devices.devices());
    // Once a round's figure is taken the rest of its answer need not be heard: the output then says each
    // clip has ended as soon as it starts, instead of leaving it to play out for its length.
    bool playOutAtOnce = false;
    class StartOutput : public TimedOutput {
    public:
        StartOutput(QObject* parent, std::optional<QElapsedTimer>* started, const bool* atOnce)
            : TimedOutput(parent), _started(started), _atOnce(atOnce) {}
        std::optional<QString> start(const QAudioFormat& format, const QByteArray& pcm) override {
            if (!*_started) _started->emplace().start();
            if (*_atOnce) endNow();
            return TimedOutput::start(format, pcm);
        }
        void endNow() { QTimer::singleShot(0, this, &AudioOutput::finished); }

    private:
        std::optional<QElapsedTimer>* _started;
        const bool* _atOnce;
    };
    std::vector<QPointer<StartOutput>> outputs;
    plugins::audio_player::AudioPlayerPlugin::registerWithRegistrar(
        registry.registrarForPlugin(u"AudioPlayerPlugin"_s), [&outputStarted, &playOutAtOnce, &outputs](QObject* p) {
            auto* output = new StartOutput(p, &outputStarted, &playOutAtOnce);
            outputs.emplace_back(output);
            return output;
        });
    plugins::firebase_core::FirebaseCorePlugin::registerWithRegistrar(registry.registrarForPlugin(u"FirebaseCorePlugin"_s));
    app.onEvent = [&playing](const QVariant& event) {
        if (event.toMap().value(u"state"_s).toString() == u"playing" && !playing) playing.emplace().start();
    };
    testsupport::loadResources();
    const QByteArray speech = speech16k(u"hello how are you"_s);
    std::vector<double> playingMs, outputMs, cpuMs;
    int unanswered = 0;
    {
        ComposerWindow window;
        CustomChatBox* box = window.box;
        GeminiLiveService& live = GeminiLiveService::instance();
        box->findChild<QAbstractButton*>(u"live"_s)->click();
        if (!paceUntil([&] { return live.isConnected() && devices.last && devices.last->running; }, 60000)) {
            state.SkipWithError("the live session did not open");
            for (auto _ : state) {}
        } else {
            std::deque<QByteArray> words;
            std::optional<QElapsedTimer> wordsEnded;
            QTimer microphone;
            speakInto(microphone, devices, words, [&] { wordsEnded.emplace().start(); });
            pace(1000);
            for (auto _ : state) {
                outputStarted.reset();
                playing.reset();
                wordsEnded.reset();
                for (qsizetype at = 0; at < speech.size(); at += 3200) words.push_back(speech.mid(at, 3200));
                paceUntil([&] { return wordsEnded.has_value(); }, 30000);
                const double cpu0 = processCpuSeconds();
                const bool answered = paceUntil([&] { return playing.has_value(); }, 5000);
                const double cpu = processCpuSeconds() - cpu0;
                const double waited = double(wordsEnded->nsecsElapsed() - (playing ? playing->nsecsElapsed() : 0)) / 1e6;
                if (!answered) {
                    ++unanswered;
                } else {
                    playingMs.push_back(waited);
                    cpuMs.push_back(cpu * 1000.0);
                    if (outputStarted) outputMs.push_back(double(wordsEnded->nsecsElapsed() - outputStarted->nsecsElapsed()) / 1e6);
                }
                state.SetIterationTime(waited / 1000.0);
                // The rest of the answer ends at once: the clip playing now and every later one.
                playOutAtOnce = true;
                for (const auto& output : outputs)
                    if (output && output->starts > 0) output->endNow();
                paceUntil([&] { return !live.isTalking(); }, 30000);
                playOutAtOnce = false;
                pace(500);
            }
            microphone.stop();
        }
        test_support::await(live.disconnect());
    }
    GeminiLiveService::instance().releaseClient();
    app.onEvent = nullptr;
    engine::setAppMessenger(nullptr);
    auto report = [&state](const char* name, std::vector<double> values) { reportMedianAndWorst(state, name, std::move(values)); };
    report("playing_ms", playingMs);
    report("output_ms", outputMs);
    report("cpu_ms", cpuMs);
    state.counters["unanswered"] = unanswered;
}
BENCHMARK(BM_LiveLoopPlaybackStart)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the default output sends out, heard from its monitor source (a PulseAudio sink's ".monitor",
// which Qt does not list as an input: recorded by parecord with a short latency and read from its
// output as it comes): when each 10 ms of sound was heard, on the benchmark's clock.
class OutputMonitor {
public:
    explicit OutputMonitor(QElapsedTimer* clock) : _clock(clock) {}
    bool start() {
        const QString recorder = QStandardPaths::findExecutable(u"parecord"_s);
        if (recorder.isEmpty()) return false;
        _recorder.start(recorder, {u"--latency-msec=10"_s, u"--raw"_s, u"--format=s16le"_s, u"--rate=24000"_s,
                                   u"--channels=1"_s, u"-d"_s, u"@DEFAULT_MONITOR@"_s});
        if (!_recorder.waitForStarted(5000)) return false;
        QObject::connect(&_recorder, &QProcess::readyReadStandardOutput, [this] { read(); });
        return _recorder.waitForReadyRead(5000);
    }
    ~OutputMonitor() {
        _recorder.terminate();
        if (!_recorder.waitForFinished(3000)) _recorder.kill();
    }
    // The times (ns) of the 10 ms windows that held sound.
    std::vector<qint64> loud;

private:
    void read() {
        const qint64 now = _clock->nsecsElapsed();
        _pending += _recorder.readAllStandardOutput();
        constexpr qsizetype kWindow = 480;  // 10 ms of bytes
        const qsizetype whole = _pending.size() / kWindow * kWindow;
        for (qsizetype at = 0; at < whole; at += kWindow) {
            int peak = 0;
            for (qsizetype i = at; i < at + kWindow; i += 2)
                peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(_pending.constData() + i))));
            // The last window read arrived now; earlier ones were heard 10 ms apart before it.
            if (peak > 300) loud.push_back(now - (whole - at - kWindow) / 48 * 1000000);
        }
        _pending.remove(0, whole);
    }
    QElapsedTimer* _clock;
    QProcess _recorder;
    QByteArray _pending;
};

// How long a clip starts and ends with silence (below the monitor's threshold), in ns.
std::pair<qint64, qint64> quietEnds(const QByteArray& pcm24k) {
    const qsizetype samples = pcm24k.size() / 2;
    auto loud = [&](qsizetype i) { return std::abs(int(qFromLittleEndian<qint16>(pcm24k.constData() + 2 * i))) > 300; };
    qsizetype first = 0, last = samples;
    while (first < samples && !loud(first)) ++first;
    while (last > first && !loud(last - 1)) --last;
    return {first * 1000000000LL / 24000, (samples - last) * 1000000000LL / 24000};
}

// The gaps inside an answer of the offline live loop, from the composer's live form on the App's
// bridges: speech from the microphone at real-time pace, the answer (several sentences) played through
// the playback bridge. With argument 0 on a scripted output that starts at once and never reports an
// end (so each clip ends by its length, as with a device that says nothing). Per answer: "gap_ms" is
// the silence between the end of one clip (its start plus its length) and the start of the next, the
// worst of the answer; "silent_talking_ms" is how long the live form said "speaking" with nothing
// playing (from the talking flag's rise to the first clip, and after the last clip's end to its fall).
// With argument 1 on the real default output (run it with a PulseAudio server whose default sink has
// a monitor, for example a null sink), heard from that monitor: "heard_first_ms" is the end of
// the user's words (the last spoken chunk fed) to the first sound heard; "added_gap_ms" is the silence
// the loop added inside the answer (first to last sound heard, less the clips' own length without
// their quiet ends), per sentence boundary; "silent_talking_ms" is "speaking" with nothing heard.
void BM_LiveLoopSentenceGap(benchmark::State& state) {
    const bool onDevice = state.range(0) == 1;
    Bridges bridges;
    voice_test::ScriptedDevices devices;
    plugins::microphone::MicrophonePlugin::registerWithRegistrar(bridges.registrar("MicrophonePlugin"), devices.devices());
    struct Clip {
        qint64 startNs;
        qint64 lengthNs;
    };
    QElapsedTimer clock;
    clock.start();
    std::vector<Clip> clips;
    class RecordingOutput : public TimedOutput {
    public:
        RecordingOutput(QObject* parent, std::vector<Clip>* clips, QElapsedTimer* clock)
            : TimedOutput(parent), _clips(clips), _clock(clock) {}
        std::optional<QString> start(const QAudioFormat& format, const QByteArray& pcm) override {
            _clips->push_back({_clock->nsecsElapsed(), qint64(double(pcm.size()) / format.bytesForDuration(1000000) * 1e9)});
            return TimedOutput::start(format, pcm);
        }

    private:
        std::vector<Clip>* _clips;
        QElapsedTimer* _clock;
    };
    class DeviceOutput : public plugins::audio_player::SystemAudioOutput {
    public:
        DeviceOutput(QObject* parent, std::vector<Clip>* clips, QElapsedTimer* clock, std::vector<QByteArray>* pcm)
            : SystemAudioOutput(parent), _clips(clips), _clock(clock), _pcm(pcm) {}
        std::optional<QString> start(const QAudioFormat& format, const QByteArray& pcm) override {
            _clips->push_back({_clock->nsecsElapsed(), qint64(double(pcm.size()) / format.bytesForDuration(1000000) * 1e9)});
            _pcm->push_back(pcm);
            return SystemAudioOutput::start(format, pcm);
        }

    private:
        std::vector<Clip>* _clips;
        QElapsedTimer* _clock;
        std::vector<QByteArray>* _pcm;
    };
    std::vector<QByteArray> clipPcm;
    OutputMonitor monitor(&clock);
    if (onDevice && (QMediaDevices::defaultAudioOutput().isNull() || !monitor.start())) {
        state.SkipWithError("no default output with a monitor, or no parecord (run with a PulseAudio null sink)");
        for (auto _ : state) {}
        return;
    }
    plugins::audio_player::AudioPlayerPlugin::registerWithRegistrar(
        bridges.registrar("AudioPlayerPlugin"), [&clips, &clock, &clipPcm, onDevice](QObject* p) -> plugins::audio_player::AudioOutput* {
            if (onDevice) return new DeviceOutput(p, &clips, &clock, &clipPcm);
            return new RecordingOutput(p, &clips, &clock);
        });
    plugins::firebase_core::FirebaseCorePlugin::registerWithRegistrar(bridges.registrar("FirebaseCorePlugin"));
    testsupport::loadResources();
    const QByteArray speech = speech16k(u"hello how are you"_s);
    std::vector<double> gaps, silent, heardFirst, addedGaps;
    qint64 wordsEndNs = 0;
    int unanswered = 0;
    {
        ComposerWindow window;
        CustomChatBox* box = window.box;
        GeminiLiveService& live = GeminiLiveService::instance();
        std::vector<std::pair<qint64, bool>> talking;   // when the flag changed, and to what
        box->findChild<QAbstractButton*>(u"live"_s)->click();
        if (!paceUntil([&] { return live.isConnected() && devices.last && devices.last->running; }, 60000)) {
            state.SkipWithError("the live session did not open");
            for (auto _ : state) {}
        } else {
            // Watched on the way to the live form (the form set its handler when the session opened).
            live.onTalkingChanged = [&talking, &clock, box, form = live.onTalkingChanged](bool on) {
                talking.emplace_back(clock.nsecsElapsed(), on);
                if (form) form(on);
                else box->setAssistantSpeaking(on);
            };
            std::deque<QByteArray> words;
            QTimer microphone;
            speakInto(microphone, devices, words, [&] { wordsEndNs = clock.nsecsElapsed(); });
            pace(1000);
            for (auto _ : state) {
                clips.clear();
                clipPcm.clear();
                talking.clear();
                monitor.loud.clear();
                for (qsizetype at = 0; at < speech.size(); at += 3200) words.push_back(speech.mid(at, 3200));
                const bool answered = paceUntil([&] { return !talking.empty(); }, 30000) &&
                                      paceUntil([&] { return !live.isTalking(); }, 60000);
                if (!answered || clips.empty()) {
                    ++unanswered;
                    state.SetIterationTime(0.001);
                    continue;
                }
                double worst = 0;
                for (size_t i = 1; i < clips.size(); ++i) {
                    const qint64 end = clips[i - 1].startNs + clips[i - 1].lengthNs;
                    worst = std::max(worst, double(clips[i].startNs - end) / 1e6);
                }
                const qint64 rise = talking.front().first;
                const qint64 fall = talking.back().second ? clock.nsecsElapsed() : talking.back().first;
                if (onDevice) {
                    pace(300);  // the last sound reaches the monitor
                    const auto firstHeard = std::find_if(monitor.loud.begin(), monitor.loud.end(),
                                                         [&](qint64 t) { return t >= wordsEndNs; });
                    if (firstHeard == monitor.loud.end()) {
                        ++unanswered;
                        state.SetIterationTime(0.001);
                        continue;
                    }
                    const qint64 lastHeard = monitor.loud.back() + 10000000;
                    qint64 own = 0;
                    for (const QByteArray& pcm : clipPcm) own += qint64(pcm.size()) * 1000000000LL / 48000;
                    own -= quietEnds(clipPcm.front()).first + quietEnds(clipPcm.back()).second;
                    heardFirst.push_back(double(*firstHeard - wordsEndNs) / 1e6);
                    const double added = double(lastHeard - *firstHeard - own) / 1e6;
                    addedGaps.push_back(clipPcm.size() > 1 ? added / double(clipPcm.size() - 1) : added);
                    // Speaking before the first sound and after the last one.
                    silent.push_back(double(std::max<qint64>(0, *firstHeard - rise) + std::max<qint64>(0, fall - lastHeard)) / 1e6);
                    state.SetIterationTime(std::max(heardFirst.back(), 0.0) / 1000.0 + 1e-6);
                    pace(500);
                    continue;
                }
                gaps.push_back(worst);
                const qint64 lastEnd = clips.back().startNs + clips.back().lengthNs;
                silent.push_back(double(std::max<qint64>(0, clips.front().startNs - rise) + std::max<qint64>(0, fall - lastEnd)) / 1e6);
                state.SetIterationTime(std::max(worst, 0.0) / 1000.0 + 1e-6);
                pace(500);
            }
            microphone.stop();
        }
        live.onTalkingChanged = nullptr;
        test_support::await(live.disconnect());
    }
    GeminiLiveService::instance().releaseClient();
    auto report = [&state](const char* name, std::vector<double> values) { reportMedianAndWorst(state, name, std::move(values)); };
    report("gap_ms", gaps);
    report("silent_talking_ms", silent);
    report("heard_first_ms", heardFirst);
    report("added_gap_ms", addedGaps);
    state.counters["unanswered"] = unanswered;
}
BENCHMARK(BM_LiveLoopSentenceGap)->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Dictation: from a 100 ms chunk leaving the microphone to the partial result in the composer's field,
// speech fed at real-time pace. Each change of the field is timed from the newest chunk fed before it
// (with decoding faster than real time that is its own chunk).
void BM_DictationPartialToField(benchmark::State& state) {
    Bridges bridges;
    voice_test::ScriptedDevices devices;
    plugins::microphone::MicrophonePlugin::registerWithRegistrar(bridges.registrar("MicrophonePlugin"), devices.devices());
    plugins::speech::SpeechPlugin::registerWithRegistrar(bridges.registrar("SpeechPlugin"), {{}, devices.devices()});
    testsupport::loadResources();
    const QByteArray speech = voice_test::speech16k(
        u"Please tell me about the markets in Accra and the music they play on weekends"_s);
    std::vector<double> latencies;
    {
        ComposerWindow window;
        kit::TextController& controller = window.controller;
        CustomChatBox* box = window.box;
        for (auto _ : state) {
            controller.setText(QString());
            box->findChild<QAbstractButton*>(u"mic"_s)->click();
            if (!paceUntil([&] { return box->isDictating() && devices.last && devices.last->running; }, 60000)) {
                state.SkipWithError("dictation did not start");
                break;
            }
            QElapsedTimer clock;
            clock.start();
            double fedAtMs = 0;
            const QMetaObject::Connection changes =
                QObject::connect(&controller, &kit::TextController::textChanged, [&] {
                    latencies.push_back(double(clock.nsecsElapsed()) / 1e6 - fedAtMs);
                });
            for (qsizetype at = 0; at < speech.size(); at += 3200) {
                fedAtMs = double(clock.nsecsElapsed()) / 1e6;
                devices.last->feed(speech.mid(at, 3200));
                const qint64 next = qint64(at / 3200 + 1) * 100;
                while (clock.elapsed() < next) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            }
            pace(500);
            QObject::disconnect(changes);
            state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
            box->findChild<QAbstractButton*>(u"pulsingMic"_s)->click();
            paceUntil([&] { return !box->isDictating() && !SpeechService::instance().isListening(); }, 10000);
        }
    }
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["partials"] = double(latencies.size());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p95_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_DictationPartialToField)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The UI thread's longest gap between two runs of a 1 ms timer: the longest the event loop was held by
// one event (or by what ran between two returns to the loop). On a loaded machine a gap can also be
// the thread waiting for a core, so the thread's own CPU time within each gap is kept too: the longest
// of those is the work that held the loop.
class StallWatch {
public:
    StallWatch() {
        _tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_tick, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            _longestNs = std::max(_longestNs, now - _last);
            _longestBusyNs = std::max(_longestBusyNs, cpu - _lastCpu);
            _last = now;
            _lastCpu = cpu;
        });
    }
    // From now: what runs on this thread before the next return to the loop counts too.
    void start() {
        _clock.start();
        _last = 0;
        _lastCpu = threadCpuNs();
        _longestNs = 0;
        _longestBusyNs = 0;
        _tick.start(1);
    }
    void stop() { _tick.stop(); }
    double longestMs() const { return double(_longestNs) / 1e6; }
    double longestBusyMs() const { return double(_longestBusyNs) / 1e6; }

private:
    static qint64 threadCpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    QTimer _tick;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _lastCpu = 0;
    qint64 _longestNs = 0;
    qint64 _longestBusyNs = 0;
};

// Dictation's start from the composer's microphone button to the microphone recording for the
// recogniser, on the App's bridges. The first round is the first start after launch (the decoder loads
// on its worker): "first_ms", its "first_cpu_ms" (the process's CPU time), "first_stall_ms", the UI
// thread's longest stall meanwhile, and "first_stall_cpu_ms", the most UI-thread CPU time within one
// stall. The later rounds give "later_ms_median", "later_ms_worst", "later_stall_ms" and
// "later_stall_cpu_ms". Each round ends its dictation before the next.
void BM_DictationStart(benchmark::State& state) {
    if (SpeechDecoder::instance().isLoaded()) {
        state.SkipWithError("the speech decoder is loaded already (run this benchmark first or alone)");
        for (auto _ : state) {}
        return;
    }
    Bridges bridges;
    voice_test::ScriptedDevices devices;
    plugins::microphone::MicrophonePlugin::registerWithRegistrar(bridges.registrar("MicrophonePlugin"), devices.devices());
    plugins::speech::SpeechPlugin::registerWithRegistrar(bridges.registrar("SpeechPlugin"), {{}, devices.devices()});
    testsupport::loadResources();
    std::vector<double> later;
    double laterStall = 0, laterStallCpu = 0;
    int round = 0;
    {
        ComposerWindow window;
        CustomChatBox* box = window.box;
        pace(300);
        StallWatch watch;
        for (auto _ : state) {
            const int made = devices.made;
            auto recording = [&] { return devices.made > made && devices.last && devices.last->running && box->isDictating(); };
            const double cpu0 = processCpuSeconds();
            QElapsedTimer t;
            watch.start();
            t.start();
            box->findChild<QAbstractButton*>(u"mic"_s)->click();
            QEventLoop loop;
            QTimer check;
            QObject::connect(&check, &QTimer::timeout, [&] {
                if (recording() || t.elapsed() > 60000) loop.quit();
            });
            check.start(1);
            if (!recording()) loop.exec();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            const double cpuMs = (processCpuSeconds() - cpu0) * 1000.0;
            watch.stop();
            if (!recording()) {
                state.SkipWithError("dictation did not start");
                break;
            }
            state.SetIterationTime(ms / 1000.0);
            if (round++ == 0) {
                state.counters["first_ms"] = ms;
                state.counters["first_cpu_ms"] = cpuMs;
                state.counters["first_stall_ms"] = watch.longestMs();
                state.counters["first_stall_cpu_ms"] = watch.longestBusyMs();
            } else {
                later.push_back(ms);
                laterStall = std::max(laterStall, watch.longestMs());
                laterStallCpu = std::max(laterStallCpu, watch.longestBusyMs());
            }
            box->findChild<QAbstractButton*>(u"pulsingMic"_s)->click();
            paceUntil([&] { return !box->isDictating() && !SpeechService::instance().isListening(); }, 10000);
            pace(200);
        }
    }
    if (later.empty()) return;
    std::sort(later.begin(), later.end());
    state.counters["later_ms_median"] = later[later.size() / 2];
    state.counters["later_ms_worst"] = later.back();
    state.counters["later_stall_ms"] = laterStall;
    state.counters["later_stall_cpu_ms"] = laterStallCpu;
}

using Services = bench::ServiceEnvironment;

// Read-aloud of an answer of 1,000 characters: from the tap to the playback's start, generated by
// "generateAudio" (argument 0) or from the address the backend stored on the message (argument 1).
void BM_ReadAloudPlaybackStart(benchmark::State& state) {
    const bool cached = state.range(0) == 1;
    Services services;
    TimedOutput* output = nullptr;
    plugins::audio_player::AudioPlayerPlugin::registerWithRegistrar(services.registrar(u"AudioPlayerPlugin"_s),
                                                                    [&output](QObject* p) {
                                                                        output = new TimedOutput(p);
                                                                        return output;
                                                                    });
    if (auto* manual = const_cast<backend::ManualClock*>(dynamic_cast<const backend::ManualClock*>(&services.backend().clock())))
        manual->set(QDateTime::currentDateTimeUtc());
    const QString uid = test_support::await(AuthService::auth().signInAnonymously()).user->uid;
    QString text;
    while (text.size() < 1000) text += u"The market opens early and the drums play until the evening light fades. "_s;
    text.truncate(1000);
    const QString thread = u"users/%1/threads/t"_s.arg(uid);
    services.backend().documentStore().commit(
        docstore::AuthContext::admin(),
        {docstore::Write::set(thread, {{u"id"_s, u"t"_s}, {u"userId"_s, uid}, {u"members"_s, QVariantList{uid}}}),
         docstore::Write::set(thread + u"/chats/c1"_s, {{u"text"_s, text}})});
    ReadAloudService& reading = ReadAloudService::instance();
    auto readOnce = [&](std::optional<QMap<QString, QString>> urls) -> double {
        test_support::await(reading.stop());
        const int before = output ? output->starts : 0;
        QElapsedTimer t;
        t.start();
        kit::detach(reading.handleReadAloud(std::move(urls), u"c1"_s, u"en"_s, {}, {}, text, u"t"_s));
        if (!paceUntil([&] { return output && output->starts > before; }, 30000)) return -1;
        return double(t.nsecsElapsed()) / 1e9;
    };
    std::optional<QMap<QString, QString>> urls;
    if (cached) {
        readOnce(std::nullopt);
        const QVariantMap stored = services.backend()
                                       .documentStore()
                                       .get(docstore::AuthContext::admin(), thread + u"/chats/c1"_s)
                                       .data.value(u"audioUrls"_s)
                                       .toMap();
        QMap<QString, QString> m;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) m.insert(it.key(), it.value().toString());
        if (m.isEmpty()) {
            state.SkipWithError("no stored address");
            for (auto _ : state) {}
            return;
        }
        urls = m;
    }
    for (auto _ : state) {
        const double seconds = readOnce(urls);
        if (seconds < 0) {
            state.SkipWithError("playback did not start");
            break;
        }
        state.SetIterationTime(seconds);
    }
    if (output) state.counters["audio_s"] = double(output->bytes) / 44100.0;
    test_support::await(reading.stop());
    reading.releaseClient();
}
BENCHMARK(BM_ReadAloudPlaybackStart)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runInPrivateHome<QApplication>(argc, argv); }
