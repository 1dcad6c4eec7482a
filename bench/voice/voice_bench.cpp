// Voice costs: a read-aloud state change with 200 answers on screen (UI thread), loading the speech
// decoder once, and decoding espeak-ng speech (made here, at 16 kHz) as a fraction of its duration.
#include "app/services/read_aloud_service.h"
#include "backend/functions/speech_synthesizer.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/read_aloud_action.h"
#include "plugins/microphone/host/pcm_converter.h"
#include "plugins/speech/host/speech_decoder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QVBoxLayout>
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
