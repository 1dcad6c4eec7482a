// marquee_bench: the endless language rows on the manual clock.
//   BM_MarqueeTick   six running rows of 36 languages: one 20 ms tick of every row, painted (per tick)
//   BM_BuildRows     rows for 36 languages (each shown 100 times): building and laying them out;
//                    "widgets" counts the widgets made, which must not grow with the 3,600 items
#include "app/components/language/interactive_marquees.h"
#include "kit/async/clock.h"
#include "tests/app/core/app_test_support.h"

#include <QApplication>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QList<LanguageModel> languages(int n) {
    QList<LanguageModel> out;
    for (int i = 0; i < n; ++i) {
        LanguageModel l;
        l.name = u"Language %1"_s.arg(i);
        l.countryCode = u"C%1"_s.arg(i % 100);
        l.languageCode = u"l%1"_s.arg(i);
        out << l;
    }
    return out;
}

void BM_MarqueeTick(benchmark::State& state) {
    kit::ScopedManualClock clock;
    testsupport::RootView root(QSize(1200, 800));
    auto* column = new QVBoxLayout(&root);
    const QList<LanguageModel> all = languages(36);
    QList<InteractiveMarqueeRow*> rows;
    for (int i = 0; i < 6; ++i) {
        auto* row = new InteractiveMarqueeRow(all.mid(i * 6, 6) + all, {}, i % 2 == 1);
        column->addWidget(row);
        rows << row;
    }
    root.show();
    for (int i = 0; i < 10; ++i) {
        clock.advance(InteractiveMarqueeRow::kTickMs);
        QApplication::processEvents();
    }
    const double before = rows[0]->offset();
    for (auto _ : state) {
        clock.advance(InteractiveMarqueeRow::kTickMs);
        QApplication::processEvents();  // the rows' repaints
    }
    state.counters["moved_px"] = rows[0]->offset() - before;
    state.SetLabel("per tick of six rows");
}
BENCHMARK(BM_MarqueeTick)->Unit(benchmark::kMicrosecond);

void BM_BuildRows(benchmark::State& state) {
    testsupport::loadResources();
    const QList<LanguageModel> all = languages(36);
    qsizetype widgets = 0;
    for (auto _ : state) {
        QWidget host;
        host.resize(1200, 400);
        auto* marquees = new InteractiveMarquees(&host);
        marquees->setLanguages(all, {});
        marquees->resize(1200, 400);
        widgets = host.findChildren<QWidget*>().size();
        benchmark::DoNotOptimize(marquees);
    }
    state.counters["widgets"] = double(widgets);
}
BENCHMARK(BM_BuildRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
