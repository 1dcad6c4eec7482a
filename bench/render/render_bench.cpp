// Streaming and finished-answer rendering costs: a 60 KB answer (prose, lists, a table, code
// fences, formulas, an Arabic paragraph) replayed 4 characters at a time through the answer view,
// as the typewriter does; and the same answer parsed and laid out once, finished.
//
// Each step is timed in wall time and in this thread's CPU time. On a shared virtual machine both
// include moments when the core was taken away, so single steps can be slow by chance: the
// replay runs three times and "worst_at_best_ms" is the slowest step by its best time.
// VORNIX_BENCH_WORST=1 prints the slowest steps by that measure with the text they ended on.
#include "kit/tex/tex_formula.h"
#include "utils/build_parsed_content.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

QString section(int i) {
    const QString n = QString::number(i);
    return u"## Part "_s + n + u"\n\n"_s +
           u"The energy of a body of mass $m_"_s + n + u"$ moving at speed \\(v\\) is \\(E = \\tfrac{1}{2} m v^2\\), "
           u"and in relativity \\(E^2 = (pc)^2 + (mc^2)^2\\). We write **bold**, *italic* and `inline code` "
           u"with a [link](https://example.org/"_s + n + u") and a #hashtag"_s + n + u".\n\n"_s +
           u"- first point about item "_s + n + u"\n- second point with \\(\\alpha_"_s + n +
           u" + \\beta\\)\n  - nested detail\n- third point\n\n"_s +
           u"1. Step one\n2. Step two\n3. Step three\n\n"_s +
           u"$$\\sum_{k=1}^{"_s + n + u"} k^2 = \\frac{n(n+1)(2n+1)}{6}$$\n\n"_s +
           u"| Name | Value | Note |\n|---|---:|---|\n| a | "_s + n + u" | first |\n| b | 2.5 | second |\n| c | \\(\\pi\\) | third |\n\n"_s +
           u"```python\ndef f_"_s + n + u"(x):\n    return x * x + "_s + n + u"\n\nprint(f_"_s + n + u"(3))\n```\n\n"_s +
           u"يمكن حساب الطاقة الحركية بسهولة عندما نعرف الكتلة والسرعة، وهذا مثال رقم "_s + n + u".\n\n"_s +
           u"> A quoted remark that wraps over the line a little, number "_s + n + u".\n\n"_s;
}

QString sampleAnswer(int bytes) {
    QString s;
    for (int i = 1; s.toUtf8().size() < bytes; ++i) s += section(i);
    return s;
}

const QString& answer() {
    static const QString a = sampleAnswer(60 * 1024);
    return a;
}

// The same answer as one Markdown text: its code written between tildes, which Markdown takes
// as code and the answer parser leaves in the text, so the whole answer is one growing text
// segment.
const QString& proseAnswer() {
    static const QString a = QString(answer()).replace(u"```"_s, u"~~~"_s);
    return a;
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
}

QFont answerFont() {
    QFont f(u"Noto Sans"_s);
    f.setPixelSize(15);
    return f;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Fonts (math, Arabic fallback, emoji) load once per process, at start-up in the application.
void warmUp() {
    static bool done = false;
    if (done) return;
    done = true;
    kit::TexFormula::preloadFonts();
    std::unique_ptr<ParsedContentView> view(
        buildParsedContent(section(0), answerFont(), Qt::black, false, true, {}, {}));
    benchmark::DoNotOptimize(view->heightForWidth(700));
}

// One replay of the whole answer; the time of each step in `steps` (wall) and `cpu`.
void replayOnce(const QString& text, std::vector<double>& steps, std::vector<double>& cpu) {
    const int width = 700;
    std::unique_ptr<ParsedContentView> view(buildParsedContent(u""_s, answerFont(), Qt::black, false, true, {}, {}));
    steps.clear();
    cpu.clear();
    QElapsedTimer timer;
    for (qsizetype n = 4; n < text.size() + 4; n += 4) {
        const QString prefix = text.left(std::min(n, text.size()));
        const double cpu0 = threadCpuMs();
        timer.start();
        view->setAnswer(prefix, true);
        benchmark::DoNotOptimize(view->heightForWidth(width));
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpu0);
    }
}

// The answer is replayed kReplays times. The first replay gives the plain figures; the slowest
// step "at best" takes, for every step, its fastest time over the replays: a step that was only
// slow because the machine took the core away in one replay does not count, a step that is slow
// every time does.
void replay(benchmark::State& state, const QString& text) {
    constexpr int kReplays = 3;
    warmUp();
    for (auto _ : state) {
        std::vector<double> steps, cpu, best, bestCpu, s, c;
        replayOnce(text, steps, cpu);
        best = steps;
        bestCpu = cpu;
        for (int r = 1; r < kReplays; ++r) {
            replayOnce(text, s, c);
            for (size_t i = 0; i < best.size(); ++i) {
                best[i] = std::min(best[i], s[i]);
                bestCpu[i] = std::min(bestCpu[i], c[i]);
            }
        }
        if (qEnvironmentVariableIsSet("VORNIX_BENCH_WORST")) {
            std::vector<size_t> idx(best.size());
            for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
            std::partial_sort(idx.begin(), idx.begin() + 8, idx.end(), [&](size_t a, size_t b) { return best[a] > best[b]; });
            for (size_t k = 0; k < 8; ++k)
                fprintf(stderr, "step %zu: at best %.2f ms (cpu %.2f ms), text ends: %s\n", idx[k], best[idx[k]],
                        bestCpu[idx[k]], qPrintable(text.mid(qsizetype(idx[k]) * 4 - 16, 20).replace(u'\n', u'|')));
        }
        const size_t q = steps.size() / 4;
        state.counters["steps"] = double(steps.size());
        state.counters["median_ms"] = median(steps);
        state.counters["worst_ms"] = *std::max_element(steps.begin(), steps.end());
        state.counters["p99_ms"] = percentile(steps, 0.99);
        state.counters["cpu_worst_ms"] = *std::max_element(cpu.begin(), cpu.end());
        state.counters["worst_at_best_ms"] = *std::max_element(best.begin(), best.end());
        state.counters["median_first_quarter_ms"] = median({steps.begin(), steps.begin() + q});
        state.counters["median_last_quarter_ms"] = median({steps.end() - q, steps.end()});
    }
}

void BM_StreamReplay(benchmark::State& state) { replay(state, answer()); }
BENCHMARK(BM_StreamReplay)->Iterations(1)->Unit(benchmark::kMillisecond);

// One long text segment: what an answer without blocks of its own costs while it streams.
void BM_StreamReplayOneText(benchmark::State& state) { replay(state, proseAnswer()); }
BENCHMARK(BM_StreamReplayOneText)->Iterations(1)->Unit(benchmark::kMillisecond);

// Google Benchmark's time is the mean over the iterations; on a shared machine a few slow ones
// (the thread waiting for a core) pull it up, so the fastest and the median iteration are
// reported too, in wall and in this thread's CPU time.
void finished(benchmark::State& state, const QString& text) {
    warmUp();
    std::vector<double> wall, cpu;
    QElapsedTimer timer;
    for (auto _ : state) {
        const double cpu0 = threadCpuMs();
        timer.start();
        std::unique_ptr<ParsedContentView> view(
            buildParsedContent(text, answerFont(), Qt::black, false, false, {}, {}));
        benchmark::DoNotOptimize(view->heightForWidth(700));
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpu0);
        state.PauseTiming();   // tearing the view down is not part of showing it
        view.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(text.toUtf8().size());
    state.counters["min_ms"] = *std::min_element(wall.begin(), wall.end());
    state.counters["median_ms"] = median(wall);
    state.counters["cpu_min_ms"] = *std::min_element(cpu.begin(), cpu.end());
    state.counters["cpu_median_ms"] = median(cpu);
}

void BM_FinishedAnswer(benchmark::State& state) { finished(state, answer()); }
BENCHMARK(BM_FinishedAnswer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void BM_FinishedAnswerOneText(benchmark::State& state) { finished(state, proseAnswer()); }
BENCHMARK(BM_FinishedAnswerOneText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
