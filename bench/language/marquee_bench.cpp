// marquee_bench: the endless language rows.
//   BM_MarqueeTick   six running rows of 36 languages on the manual clock: one 20 ms tick of every row,
//                    painted (per tick); "painted_share" is the part of the window repainted per tick
//   BM_MarqueeIdle   the same six rows (/6, or none: /0) left running on the real clock for three seconds:
//                    the process's CPU time as a share of one core ("cpu_share"), and the ticks the rows made
//   BM_RegistrationTick  the language step of registration (four rows on the frosted card over the
//                    sign-in backdrop): one tick of its rows, painted with everything behind them
//   BM_FrostedPicture  the blurred picture behind a frosted panel for a 1200 x 860 window (made once per size)
//   BM_BuildRows     rows for 36 languages (each shown 100 times): building and laying them out;
//                    "widgets" counts the widgets made, which must not grow with the 3,600 items
#include "app/components/language/interactive_marquees.h"
#include "app/components/language/language_picker.h"
#include "app/pages/auth/pick_languages.h"
#include "app/providers/providers.h"
#include "kit/async/clock.h"
#include "kit/widgets/frosted_glass.h"
#include "tests/app/core/app_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <ctime>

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

// Six rows, as the settings page and a registration step show at most, in a window of their own.
struct SixRows {
    testsupport::RootView root{QSize(1200, 800)};
    QList<InteractiveMarqueeRow*> rows;
    explicit SixRows(int count = 6) {
        auto* column = new QVBoxLayout(&root);
        const QList<LanguageModel> all = languages(36);
        for (int i = 0; i < count; ++i) {
            auto* row = new InteractiveMarqueeRow(all.mid(i * 6, 6) + all, {}, i % 2 == 1);
            column->addWidget(row);
            rows << row;
        }
        root.show();
    }
};

// Adds up the area of every repaint the window gets.
class PaintedArea : public QObject {
public:
    qint64 pixels = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) pixels += qint64(r.width()) * r.height();
        return false;
    }
};

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_MarqueeTick(benchmark::State& state) {
    kit::ScopedManualClock clock;
    SixRows six;
    for (int i = 0; i < 10; ++i) {
        clock.advance(InteractiveMarqueeRow::kTickMs);
        QApplication::processEvents();
    }
    PaintedArea painted;
    six.root.installEventFilter(&painted);
    const double before = six.rows[0]->offset();
    for (auto _ : state) {
        clock.advance(InteractiveMarqueeRow::kTickMs);
        QApplication::processEvents();  // the rows' repaints
    }
    six.root.removeEventFilter(&painted);
    state.counters["moved_px"] = six.rows[0]->offset() - before;
    state.counters["painted_share"] = double(painted.pixels) / double(state.iterations()) /
                                      double(six.root.width() * six.root.height());
    state.SetLabel("per tick of six rows");
}
BENCHMARK(BM_MarqueeTick)->Unit(benchmark::kMicrosecond);

void BM_MarqueeIdle(benchmark::State& state) {
    SixRows six(int(state.range(0)));
    QApplication::processEvents();
    for (auto _ : state) {
        const double start = six.rows.isEmpty() ? 0 : six.rows[0]->offset();
        QElapsedTimer wall;
        wall.start();
        const double cpu = processCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpuUsed = processCpuSeconds() - cpu;
        state.counters["cpu_share"] = cpuUsed / (double(wall.nsecsElapsed()) * 1e-9);
        if (!six.rows.isEmpty()) state.counters["ticks"] = (six.rows[0]->offset() - start) / InteractiveMarqueeRow::kStep;
    }
    state.SetLabel("rows running, share of one core (0 rows: the empty window's floor)");
}
BENCHMARK(BM_MarqueeIdle)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RegistrationTick(benchmark::State& state) {
    testsupport::loadResources();
    kit::ScopedManualClock clock;
    QList<LanguageModel> catalogue = LanguagePicker::defaultLanguages();
    for (int i = 0; i < catalogue.size(); ++i) (i < 11 ? catalogue[i].isAfrican : catalogue[i].isGlobal) = true;
    globalLanguages().set(catalogue);
    {
        testsupport::RootView root(QSize(1200, 860));
        auto* column = new QVBoxLayout(&root);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new PickLanguages);
        root.show();
        for (int i = 0; i < 10; ++i) {
            clock.advance(InteractiveMarqueeRow::kTickMs);
            QApplication::processEvents();
        }
        PaintedArea painted;
        root.installEventFilter(&painted);
        for (auto _ : state) {
            clock.advance(InteractiveMarqueeRow::kTickMs);
            QApplication::processEvents();
        }
        root.removeEventFilter(&painted);
        state.counters["rows"] = double(root.findChildren<InteractiveMarqueeRow*>().size());
        state.counters["painted_share"] =
            double(painted.pixels) / double(state.iterations()) / double(root.width() * root.height());
    }
    globalLanguages().set({});
    state.SetLabel("per tick of the language step");
}
BENCHMARK(BM_RegistrationTick)->Unit(benchmark::kMicrosecond);

void BM_FrostedPicture(benchmark::State& state) {
    QImage behind(1200, 860, QImage::Format_RGB32);
    QPainter p(&behind);
    QLinearGradient sky(0, 0, 1200, 860);
    sky.setColorAt(0, Qt::white);
    sky.setColorAt(1, QColor(0x32, 0x7E, 0xFA));
    p.fillRect(behind.rect(), sky);
    p.end();
    for (auto _ : state) benchmark::DoNotOptimize(kit::blurImage(behind, 10));
}
BENCHMARK(BM_FrostedPicture)->Unit(benchmark::kMillisecond);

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
