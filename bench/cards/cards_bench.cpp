// Costs of the answer cards: a 200-row by 8-column HTML table (card, CSV, preview first paint), a
// 10,000-row preview, a 20-slide deck (decode, HTML file), a 60 KB document as PDF on the worker
// (with the longest the UI thread went without turning its event loop meanwhile), and the first
// paint of a 2,000-line code card.
#include "components/chat/cards/code_block_card.h"
#include "components/chat/cards/excel_document_card.h"
#include "components/chat/cards/pdf_document_card.h"
#include "kit/pdf/pdf_builder.h"
#include "utils/generated_files.h"
#include "utils/slide_deck.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QString htmlTable(int rows, int cols) {
    QString s = u"<table><tr>"_s;
    for (int c = 0; c < cols; ++c) s += u"<th>Column %1</th>"_s.arg(c);
    s += u"</tr>"_s;
    for (int r = 0; r < rows; ++r) {
        s += u"<tr>"_s;
        for (int c = 0; c < cols; ++c) s += u"<td>R&amp;D %1, cell %2</td>"_s.arg(r).arg(c);
        s += u"</tr>"_s;
    }
    return s + u"</table>"_s;
}

QString deckJson(int slides) {
    QString s = u"{\"title\":\"Quarterly review\",\"slides\":["_s;
    for (int i = 0; i < slides; ++i) {
        if (i) s += u',';
        s += u"{\"title\":\"Slide title %1\",\"bullets\":[\"First point about it\",\"Second <b>point</b>\",\"Third & last\"]}"_s.arg(i);
    }
    return s + u"]}"_s;
}

void BM_ExcelCard_200x8(benchmark::State& state) {
    const QString body = htmlTable(200, 8);
    for (auto _ : state) {
        ExcelDocumentCard card(body, false);
        benchmark::DoNotOptimize(&card);
    }
}
BENCHMARK(BM_ExcelCard_200x8)->Unit(benchmark::kMillisecond);

void BM_ToCleanCsv_200x8(benchmark::State& state) {
    const QString body = htmlTable(200, 8);
    for (auto _ : state) benchmark::DoNotOptimize(generated_files::_toCleanCsv(body));
}
BENCHMARK(BM_ToCleanCsv_200x8)->Unit(benchmark::kMillisecond);

// From the text to a painted preview: CSV, split, model, view, first paint at 1180 x 585.
void BM_SheetPreviewFirstPaint(benchmark::State& state) {
    const QString body = htmlTable(int(state.range(0)), 8);
    for (auto _ : state) {
        SheetPreviewDialog dialog(u"Sheet"_s, generated_files::_toCleanCsv(body), false);
        dialog.resize(1180, 585);
        QPixmap shot = dialog.grab();
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_SheetPreviewFirstPaint)->Arg(200)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DeckDecode_20(benchmark::State& state) {
    const QString json = deckJson(20);
    for (auto _ : state) benchmark::DoNotOptimize(SlideDeck::decode(json));
}
BENCHMARK(BM_DeckDecode_20)->Unit(benchmark::kMicrosecond);

void BM_DeckHtml_20(benchmark::State& state) {
    const SlideDeck deck = *SlideDeck::decode(deckJson(20));
    for (auto _ : state) benchmark::DoNotOptimize(deck.html());
}
BENCHMARK(BM_DeckHtml_20)->Unit(benchmark::kMicrosecond);

// The PDF built on the worker while the UI thread turns its event loop; "ui_gap_ms" is the longest
// the loop was kept from running.
void BM_Pdf60KBOnWorker(benchmark::State& state) {
    QString text;
    for (int i = 0; text.size() < 60000; ++i)
        text += u"Paragraph %1. The quarterly plan covers research and development, hiring, and the launch in "
                "three markets, with costs, risks and a timeline for each step.\n\n"_s.arg(i);
    double worstGap = 0;
    int pages = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer tick;
        tick.start();
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            worstGap = std::max(worstGap, tick.nsecsElapsed() / 1e6);
            tick.restart();
        });
        probe.start();
        auto run = [&]() -> QCoro::Task<> {
            kit::pdf::Document doc = PDFDocumentCard::document(u"Plan"_s, text);
            const kit::pdf::Result r = co_await kit::pdf::buildOnWorker(std::move(doc));
            pages = r.pages;
            loop.quit();
        };
        auto task = run();
        loop.exec();
    }
    // The same probe over the same time with no work at all: what the machine itself costs the loop.
    double idleGap = 0;
    {
        QEventLoop loop;
        QElapsedTimer tick;
        tick.start();
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            idleGap = std::max(idleGap, tick.nsecsElapsed() / 1e6);
            tick.restart();
        });
        probe.start();
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state.counters["pages"] = pages;
    state.counters["ui_gap_ms"] = worstGap;
    state.counters["idle_gap_ms"] = idleGap;
}
BENCHMARK(BM_Pdf60KBOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CodeCard2000FirstPaint(benchmark::State& state) {
    QString code;
    for (int i = 0; i < 2000; ++i) code += u"    const value%1 = compute(%1, options); // step %1\n"_s.arg(i);
    for (auto _ : state) {
        CodeBlockCard card(code, u"js"_s, true);
        card.resize(700, card.heightForWidth(700));
        QPixmap shot(700, 600);
        card.render(&shot, QPoint(), QRegion(0, 0, 700, 600));
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_CodeCard2000FirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
