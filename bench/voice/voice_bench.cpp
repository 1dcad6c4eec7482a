// Voice costs: a read-aloud state change with 200 answers on screen (UI thread), loading the speech
// decoder once, and decoding espeak-ng speech (made here, at 16 kHz) as a fraction of its duration.
#include "app/services/read_aloud_service.h"
#include "backend/functions/speech_synthesizer.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/read_aloud_action.h"
#include "plugins/microphone/host/pcm_converter.h"
#include "backend/live/live_server.h"
#include "plugins/speech/host/decoder_recognizer.h"
#include "plugins/speech/host/speech_decoder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <QWebSocket>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using plugins::speech::SpeechDecoder;

namespace {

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

void BM_DecoderFirstLoad(benchmark::State& state) {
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
BENCHMARK(BM_DecodeSpeech)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_LiveLoopFirstAnswer)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
