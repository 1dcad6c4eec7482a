// idle_bench: what the program burns while nothing happens. The application's real root window over the
// embedded backend shows each page in turn (the dashboard, a conversation, settings, projects, the image
// studio) as a person would open it, with a pointer move over the window; once the person has left it
// alone past the rest time (kit::UserActivity), its event loop runs idle for kIdleMs (a true wait between
// events, as in the program). Each line prints the whole process's CPU time over that span and its
// context switches, both scaled to a minute, beside the goal (at most 60 ms a minute on any page, none
// with the window minimised) and the UI thread's events in the span. A second line per page gives the
// whole first minute after the person's last input: the motion until the rest time, then the idle rate.
// A first line gives the floor: the same span in an empty program. Pin it to the cores the figures are
// for (taskset -c 0,1).
#include "bench/bench_main.h"
#include "bench/service_environment.h"
#include "bench/signed_in_app.h"
#include "app/routes/app_router.h"
#include "app/vornix.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "kit/async/user_activity.h"
#include "kit/router/router.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMouseEvent>
#include <QWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIdleMs = 8'000;
constexpr int kSettleMs = 2'500;
// Long enough for a page to be built and painted before the person's last input.
constexpr int kOpenMs = 1'000;
// Left alone this long after the last input, the program is idle in the person's sense.
constexpr int kLeftAloneMs = int(kit::UserActivity::kRestAfterMs) + 500;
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

struct Spent {
    double cpuMsPerMinute;
    double switchesPerMinute;
};

// The application's own loop for `ms`, waiting between events, and what the process spent in it scaled
// to a minute. The bench's own tidying (its log of backend calls, deferred deletes) comes after.
Spent runLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    const double cpu0 = processCpuMs();
    const long switches0 = contextSwitches();
    QElapsedTimer wall;
    wall.start();
    loop.exec();
    const double perMinute = 60'000.0 / double(wall.elapsed());
    const Spent spent{(processCpuMs() - cpu0) * perMinute, double(contextSwitches() - switches0) * perMinute};
    if (callLog) callLog->calls = {};
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return spent;
}

// What wakes the UI thread while idle: timer, socket and queued-call events, counted by receiver class.
class Wakes : public QObject {
public:
    Wakes() { qApp->installEventFilter(this); }
    ~Wakes() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const char* kind = nullptr;
        switch (event->type()) {
        case QEvent::Timer: kind = "timer"; break;
        case QEvent::SockAct: kind = "socket"; break;
        case QEvent::MetaCall: kind = "queued call"; break;
        case QEvent::Paint: kind = "paint"; break;
        default: return false;
        }
        ++counts[QString::fromLatin1(kind) + u' ' + QString::fromLatin1(watched->metaObject()->className())];
        return false;
    }
    // The most frequent, as "n kind class" items.
    QString top(int n) const {
        QList<std::pair<int, QString>> all;
        for (auto it = counts.begin(); it != counts.end(); ++it) all.append({it.value(), it.key()});
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList items;
        for (int i = 0; i < std::min(n, int(all.size())); ++i) items.append(u"%1 %2"_s.arg(all[i].first).arg(all[i].second));
        return items.isEmpty() ? u"none"_s : items.join(u", "_s);
    }
    QHash<QString, int> counts;
};

// The person's pointer passing over the window, as the platform reports it.
void touch(QWidget& window) {
    static int step = 0;
    const QPointF at(200 + ++step % 50, 300);
    QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.windowHandle(), &move);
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

struct Page {
    const char* key;   // of its counter
    const char* name;
    std::function<void(kit::Router&, QWidget&)> show;
    double goalMsPerMinute;
};

void BM_IdleCpu(benchmark::State& state) {
    // The floor of the figures: the measurement's own wake (the loop's end) in a process with nothing
    // else in it yet. On a virtual machine a wake after a long sleep costs a millisecond or two.
    const double floor = runLoop(kIdleMs).cpuMsPerMinute;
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
        std::printf("CPU time of the whole program while idle, scaled to a minute (%d s per page, from %.1f s after\n"
                    "the last input; the page opened with a pointer move over the window)\n",
                    kIdleMs / 1000, kLeftAloneMs / 1000.0);
        std::printf("  %-22s %8.1f ms/min  (the floor: the measurement's own wake, in an empty program)\n",
                    "empty event loop", floor);
        state.counters["floor_ms_per_min"] = floor;
        double worst = 0;
        for (auto _ : state) {
            for (const Page& page : pages) {
                touch(window);
                page.show(r, window);
                runLoop(kOpenMs);
                touch(window);  // the person's last input
                const double leadInMs = runLoop(kLeftAloneMs).cpuMsPerMinute * kLeftAloneMs / 60'000.0;
                const bool resting = kit::UserActivity::instance().isResting();
                Wakes wakes;
                const auto [cpu, switches] = runLoop(kIdleMs);
                const QString woke = wakes.top(4);
                std::printf("  %-22s %8.1f ms/min  (goal <= %.0f)  %8.0f context switches/min%s\n", page.name, cpu,
                            page.goalMsPerMinute, switches, resting ? "" : "  (NOT at rest)");
                const double firstMinute = leadInMs + cpu * (60'000.0 - kLeftAloneMs) / 60'000.0;
                std::printf("  %-22s %8.1f ms in the first minute after the last input (%.1f ms of it before the rest)\n",
                            "", firstMinute, leadInMs);
                std::printf("  %-22s UI-thread events in %d s (the loop's own end included): %s\n", "", kIdleMs / 1000,
                            qPrintable(woke));
                std::fflush(stdout);
                state.counters[std::string(page.key) + "_ms_per_min"] = cpu;
                state.counters[std::string(page.key) + "_first_minute_ms"] = firstMinute;
                worst = std::max(worst, cpu);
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
