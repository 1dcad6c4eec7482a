// idle_bench: what the program burns while nothing happens. The application's real root window over the
// embedded backend shows each page in turn (the dashboard, a conversation, settings, projects, the image
// studio), lets it settle, then its event loop runs idle for kIdleMs (a true wait between events, as in
// the program). Each line prints the whole process's CPU time over that span and its context switches,
// both scaled to a minute, beside the goal: at most 60 ms a minute on any page, none with the window
// minimised. A last line gives the floor for anything that moves: a bare widget of the wheel's size
// turned by a plain timer at the wheel's frame rate, in a window of its own. Pin it to the cores the figures are for (taskset -c 0,1).
#include "bench/bench_main.h"
#include "bench/service_environment.h"
#include "bench/signed_in_app.h"
#include "app/components/dashboard/rotating_wheel.h"
#include "app/routes/app_router.h"
#include "app/vornix.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "kit/router/router.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIdleMs = 10'000;
constexpr int kSettleMs = 2'500;
constexpr double kGoalMsPerMinute = 60;

double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long contextSwitches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

app_test::WireTap* callLog = nullptr;

// The application's own loop for `ms`, waiting between events.
void runLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    if (callLog) callLog->calls = {};
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One conversation with some answers in it, stored as an earlier run would have.
QString seedThread(const QString& uid, const QString& storeFile) {
    docstore::DocumentStore store;
    store.open(storeFile);
    const auto admin = docstore::AuthContext::admin();
    const QString id = u"t0"_s;
    store.commit(admin, {docstore::Write::set(u"users/%1/threads/%2"_s.arg(uid, id),
                                              {{u"id"_s, id}, {u"userId"_s, uid}, {u"title"_s, u"Markets of Accra"_s},
                                               {u"members"_s, QVariantList{uid}}})});
    QList<docstore::Write> writes;
    for (int i = 0; i < 40; ++i) {
        const bool mine = i % 2 == 0;
        writes.append(docstore::Write::set(
            u"users/%1/threads/%2/chats/m%3"_s.arg(uid, id).arg(i, 3, 10, QChar(u'0')),
            {{u"text"_s, mine ? u"Question %1"_s.arg(i) : u"An answer with **bold** words and `code` %1."_s.arg(i)},
             {u"sender"_s, mine ? uid : u"Vornix"_s},
             {u"threadId"_s, id},
             {u"status"_s, u"completed"_s},
             {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000 + i * 1000))}}));
    }
    store.commit(admin, writes);
    return id;
}

// A square turned a step each frame and nothing else: what any widget moving at that rate costs.
class BareTurn : public QWidget {
public:
    explicit BareTurn(int side, QWidget* parent) : QWidget(parent), _picture(side, side) {
        setFixedSize(side, side);
        setAttribute(Qt::WA_OpaquePaintEvent);
        _picture.fill(Qt::blue);
        _frame.setTimerType(Qt::PreciseTimer);
        connect(&_frame, &QTimer::timeout, this, [this] {
            _angle += 1.5;
            update();
        });
        _frame.start(RotatingWheel::frameMsFor(side));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(_angle);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.drawPixmap(0, 0, _picture);
    }

private:
    QPixmap _picture;
    QTimer _frame;
    double _angle = 0;
};

struct Page {
    const char* key;   // of its counter
    const char* name;
    std::function<void(kit::Router&, QWidget&)> show;
    double goalMsPerMinute;
};

void BM_IdleCpu(benchmark::State& state) {
    bench::ServiceEnvironment env;
    callLog = &env.tap();
    {
        bench::SignedInApp app;
        const QString thread = seedThread(app.uid, env.backend().paths().data(u"docstore.sqlite"_s));
        bench::SignedInApp::awaitAuthState();

        QWidget window;
        bench::showAppWindow(window);
        kit::Router& r = router();
        const Page pages[] = {
            {"dashboard", "dashboard", [](kit::Router& r, QWidget&) { r.go(u"/app"_s); }, kGoalMsPerMinute},
            {"conversation", "conversation", [&thread](kit::Router& r, QWidget&) { r.push(u"/app/threads/"_s + thread); }, kGoalMsPerMinute},
            {"settings", "settings", [](kit::Router& r, QWidget&) { r.go(u"/app/settings/general"_s); }, kGoalMsPerMinute},
            {"projects", "projects", [](kit::Router& r, QWidget&) { r.go(u"/app/projects"_s); }, kGoalMsPerMinute},
            {"images", "image studio", [](kit::Router& r, QWidget&) { r.go(u"/app/images"_s); }, kGoalMsPerMinute},
            {"minimised", "dashboard, minimised",
             [](kit::Router& r, QWidget& w) {
                 r.go(u"/app"_s);
                 runLoop(kSettleMs);
                 w.showMinimized();
             },
             0},
        };
        std::printf("CPU time of the whole program while idle, scaled to a minute (%d s per page)\n", kIdleMs / 1000);
        double worst = 0;
        for (auto _ : state) {
            for (const Page& page : pages) {
                page.show(r, window);
                runLoop(kSettleMs);
                const double cpu0 = processCpuMs();
                const long switches0 = contextSwitches();
                QElapsedTimer wall;
                wall.start();
                runLoop(kIdleMs);
                const double perMinute = 60'000.0 / double(wall.elapsed());
                const double cpu = (processCpuMs() - cpu0) * perMinute;
                const double switches = double(contextSwitches() - switches0) * perMinute;
                std::printf("  %-22s %8.1f ms/min  (goal <= %.0f)  %8.0f context switches/min\n", page.name, cpu,
                            page.goalMsPerMinute, switches);
                std::fflush(stdout);
                state.counters[std::string(page.key) + "_ms_per_min"] = cpu;
                worst = std::max(worst, cpu);
            }
            // The floor, while the program's window stays minimised (its wheel held).
            {
                QWidget bare;
                bare.resize(window.size());
                new BareTurn(RotatingWheel().sizeHint().height(), &bare);
                bare.show();
                runLoop(kSettleMs);
                const double cpu0 = processCpuMs();
                QElapsedTimer wall;
                wall.start();
                runLoop(kIdleMs);
                const double floor = (processCpuMs() - cpu0) * 60'000.0 / double(wall.elapsed());
                std::printf("  %-22s %8.1f ms/min  (the floor: a bare widget turned at the wheel's frame rate)\n",
                            "bare turning widget", floor);
                state.counters["floor_turning_ms_per_min"] = floor;
            }
            window.showNormal();
        }
        state.counters["worst_ms_per_min"] = worst;
        state.counters["goal_ms_per_min"] = kGoalMsPerMinute;
    }
    callLog = nullptr;
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return bench::runInPrivateHome<QApplication>(argc, argv); }
