// chat_bench: how long a thread of 1,000 stored messages takes to show its newest page, how many
// message widgets exist while scrolling back through all of it, and what one typewriter step costs
// on the UI thread as a streamed answer grows to 60 KB.
#include "app/providers/providers.h"
#include "bench/chat/open_thread_timing.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/parsed_content_view.h"
#include "kit/markdown/markdown_view.h"
#include "kit/state/provider_container.h"
#include "pages/chat/chat_message_list.h"
#include "pages/chat/live_answer.h"
#include "utils/streaming_answer.h"
#include "pages/chat/thread_details.h"
#include "pages/chat/thread_details_state.h"
#include "tests/app/core/app_test_support.h"
#include "tests/app/pages/chat/chat_test_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using bench_chat::spin;

struct Fixture {
    kit::ProviderContainer container;
    kit::ProviderScope scope{&container};
    chat_test::ChatTestBackend backend;
    Fixture() {
        setAuthStateSource(&backend.auth());
        setConversationGateway(&backend);
        backend.auth().signIn(u"u1"_s);
        backend.put(u"users/u1"_s, {{u"allowConsent"_s, true}});
        authStateProvider();
        spin([&] { return authStateProvider().value().hasValue(); });
        backend.makeThread(u"u1"_s, u"t1"_s);
        backend.fillMessages(u"u1"_s, u"t1"_s, 1000, u"u1"_s);
    }
    ~Fixture() {
        setConversationGateway(nullptr);
        setAuthStateSource(nullptr);
    }
};

// From creating the page to its first painted frame with the newest page of messages laid out.
void BM_OpenThreadOf1000(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) bench_chat::timeOpeningThread(state);
}
BENCHMARK(BM_OpenThreadOf1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolls back through all 1,000 messages page by page; the widget count stays flat.
void BM_ScrollBackThrough1000(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        kit::ScopedManualClock clock;
        testsupport::RootView root(QSize(1000, 800));
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        ThreadRouteArgs args;
        args.threadId = u"t1"_s;
        auto* page = new ThreadDetails(args, &root);
        layout->addWidget(page);
        root.show();
        spin([&] { return page->state()->documents().size() == ThreadDetails::kPageSize; });
        int most = 0;
        QElapsedTimer t;
        t.start();
        while (page->state()->documents().size() < 1000) {
            const qsizetype before = page->state()->documents().size();
            // Scroll towards the top a screen at a time, like a reader would.
            for (double o = page->list()->offset(); o < page->list()->maxExtent(); o += 700) {
                page->list()->jumpTo(o);
                most = qMax(most, page->list()->widgetCount());
            }
            page->list()->jumpTo(page->list()->maxExtent());
            clock.advance(ThreadDetails::kPagingDelayMs + 10);
            spin([&] { return page->state()->documents().size() > before; });
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        state.counters["most_widgets"] = most;
        state.counters["built"] = page->list()->builtCount();
    }
}
BENCHMARK(BM_ScrollBackThrough1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One typewriter step (8 characters) of a live answer that already shows `range(0)` characters: the
// live answer's step and the bubble taking the longer text.
void BM_TypewriterStep(benchmark::State& state) {
    testsupport::RootView root(QSize(1000, 800));
    const qsizetype shown = state.range(0);
    QString paragraph = u"The road runs along the coast, past fishing villages and markets, with $x^2$ and **bold** words. "_s;
    QString answer;
    while (answer.size() < shown + 20000) answer += paragraph + (answer.size() % 3000 < 100 ? u"\n\n"_s : QString());
    LiveAnswer live;
    live.appendChunk(answer);
    while (live.displayed().size() < shown) live.tick();
    ChatBubble::Input in;
    in.status = u"streaming"_s;
    in.text = live.displayed();
    auto* bubble = new ChatBubble(in, &root);
    bubble->setGeometry(0, 0, 800, 600);
    root.show();
    for (auto _ : state) {
        live.tick();
        in.text = live.bubbleText();
        bubble->setInput(in);
        benchmark::DoNotOptimize(bubble->heightForWidth(800));
    }
    if (qEnvironmentVariableIsSet("CHAT_BENCH_DEBUG")) {
        auto* view = qobject_cast<kit::MarkdownView*>(bubble->content()->pieceWidget(bubble->content()->pieceCount() - 1));
        QElapsedTimer t;
        t.start();
        live.tick();
        in.text = live.bubbleText();
        bubble->setInput(in);
        const qint64 a = t.nsecsElapsed();
        bubble->heightForWidth(800);
        const qint64 b = t.nsecsElapsed();
        QCoreApplication::processEvents();
        const qint64 c = t.nsecsElapsed();
        qInfo() << "pieces" << bubble->content()->pieceCount() << "chunks" << (view ? view->document().chunkCount() : -1)
                << "relaid" << (view ? view->document().lastRelaidChunks() : -1) << "setInput us" << a / 1000
                << "hfw us" << (b - a) / 1000 << "events us" << (c - b) / 1000;
    }
    state.counters["shown_chars"] = double(live.displayed().size());
}
BENCHMARK(BM_TypewriterStep)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The answer view alone taking the longer text (the renderer's incremental path), as the answer grows.
void BM_AnswerViewStep(benchmark::State& state) {
    testsupport::RootView root(QSize(1000, 800));
    QString answer;
    while (answer.size() < state.range(0) + 20000)
        answer += u"The road runs along the coast, past fishing villages and markets, with **bold** words. "_s +
                  (answer.size() % 3000 < 100 ? u"\n\n"_s : QString());
    LiveAnswer live;
    live.appendChunk(answer);
    while (live.displayed().size() < state.range(0)) live.tick();
    ChatBubble::Input in;
    in.status = u"streaming"_s;
    in.text = live.displayed();
    auto* bubble = new ChatBubble(in, &root);
    bubble->setGeometry(0, 0, 800, 600);
    root.show();
    for (auto _ : state) {
        live.tick();
        bubble->content()->setAnswer(live.displayed(), true);
    }
}
BENCHMARK(BM_AnswerViewStep)->Arg(1000)->Arg(60000)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The answer parser alone taking the longer text.
void BM_StreamingParserStep(benchmark::State& state) {
    QString paragraph = u"The road runs along the coast, past fishing villages and markets, with $x^2$ and **bold** words. "_s;
    QString answer;
    while (answer.size() < state.range(0) + 20000) answer += paragraph + (answer.size() % 3000 < 100 ? u"\n\n"_s : QString());
    StreamingAnswer parser;
    qsizetype shown = state.range(0);
    parser.setText(answer.left(shown));
    for (auto _ : state) {
        shown += 8;
        parser.setText(answer.left(shown));
    }
}
BENCHMARK(BM_StreamingParserStep)->Arg(1000)->Arg(60000)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The live answer alone: one chunk of 64 characters taken in, as the answer grows.
void BM_LiveAnswerChunk(benchmark::State& state) {
    LiveAnswer live;
    QString prefix;
    while (prefix.size() < state.range(0)) prefix += u"Words words words words.\n"_s;
    live.appendChunk(prefix);
    const QString chunk = u"more words in a chunk that ends its line, then __VID_PROGRESS__: 50%\n"_s;
    for (auto _ : state) {
        live.appendChunk(chunk);
        benchmark::DoNotOptimize(live.targetLength());
    }
}
BENCHMARK(BM_LiveAnswerChunk)->Arg(1000)->Arg(60000)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::loadResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
