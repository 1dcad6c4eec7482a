// export_bench: a conversation's exports and files list at the sizes users reach.
//   BM_PdfDocument      the PDF description made on the UI thread from 1,000 messages (1 MB of text)
//   BM_PdfBuild         laying out and writing that PDF (on a worker in the application)
//   BM_PdfOnWorker      the export as the UI thread sees it (text cleaned and the PDF built on
//                       workers): the longest the event loop is kept from running (counter
//                       "longest_block_cpu_ms")
//   BM_FilesSnapshot    the files of 50 messages of 60 KB each, one snapshot's work
#include "app/components/dashboard/chat_export.h"
#include "app/components/dashboard/chat_files.h"
#include "kit/async/task.h"

#include <QApplication>
#include <QCoroFuture>
#include <QtConcurrent>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

QList<chat_export::Message> conversation() {
    QList<chat_export::Message> messages;
    // 1,000 messages of about 1,000 characters: paragraphs, some markup and a picture to clean.
    const QString sentence = u"The market opens at dawn and the fishing boats come in before noon. "_s;
    for (int i = 0; i < 1000; ++i) {
        QString text = u"<p>"_s + sentence.repeated(7) + u"</p>\n\n"_s + sentence.repeated(6) + u"![p](https://x.test/p.png)"_s;
        messages.append({i % 2 ? u"model"_s : u"User"_s, text});
    }
    return messages;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

const chat_export::Source kSource{u"o"_s, u"t"_s, u"Trip plan"_s, false, true};

void BM_PdfDocument(benchmark::State& state) {
    const auto messages = conversation();
    for (auto _ : state) benchmark::DoNotOptimize(chat_export::conversationPdf(kSource, messages));
}
BENCHMARK(BM_PdfDocument)->Unit(benchmark::kMillisecond);

void BM_PdfBuild(benchmark::State& state) {
    const kit::pdf::Document d = chat_export::conversationPdf(kSource, conversation());
    kit::pdf::Result r;
    for (auto _ : state) r = kit::pdf::build(d);
    state.counters["pages"] = r.pages;
    state.counters["bytes"] = double(r.bytes.size());
}
BENCHMARK(BM_PdfBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfOnWorker(benchmark::State& state) {
    const auto messages = conversation();
    double longest = 0;
    for (auto _ : state) {
        bool done = false;
        auto job = [&]() -> QCoro::Task<> {
            auto describe = [&] { return chat_export::conversationPdf(kSource, messages); };
            QFuture<kit::pdf::Document> described = QtConcurrent::run(describe);
            kit::pdf::Document d = co_await described;
            auto build = kit::pdf::buildOnWorker(std::move(d));
            const kit::pdf::Result r = co_await build;
            benchmark::DoNotOptimize(r.bytes.size());
            done = true;
        };
        // The UI thread's own processor time per turn of the event loop: on a loaded machine the
        // wall-clock gaps also hold the time other processes had the processor.
        double before = threadCpuMs();
        kit::detach(job());
        longest = std::max(longest, threadCpuMs() - before);
        while (!done) {
            before = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            longest = std::max(longest, threadCpuMs() - before);
        }
    }
    state.counters["longest_block_cpu_ms"] = longest;
}
BENCHMARK(BM_PdfOnWorker)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilesSnapshot(benchmark::State& state) {
    QList<chat_files::StoredMessage> messages;
    const QString filler = u"Some prose about the plan with `code` and **bold** words. "_s.repeated(900);   // ~52 KB
    for (int i = 0; i < 50; ++i) {
        const QString text = filler + u"```html-doc\n<h1>Doc %1</h1><p>body</p>\n```\n```csv\na,b\n1,2\n```"_s.arg(i) +
                             u"```python\nprint(1)\n```"_s + filler.left(8000);
        messages.append({u"m%1"_s.arg(i), {{u"text"_s, text}, {u"generatedImage"_s, u"https://x.test/%1.png"_s.arg(i)}}});
    }
    for (auto _ : state) benchmark::DoNotOptimize(chat_files::collectFiles(messages, u"Trip plan"_s));
}
BENCHMARK(BM_FilesSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
