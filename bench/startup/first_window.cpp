// Time to the first window of the real program against a bare Qt window built with the same flags, and
// resident memory 5 s after it. Each round starts both programs, one after the other (the order
// alternates between rounds), in private folders; the program reports its first frames itself when
// VORNIX_REPORT_FIRST_FRAME is set (host/first_frame_probe.h). Times run from just before the process
// is started to the first frame that shows the content (the program's first screen; the bare window's
// label). Runs under the display in DISPLAY (Xvfb), or offscreen when there is none.
//   BM_FirstWindow/threads:0        the program on an empty data folder vs the bare window, 15 rounds:
//                                   the first frame with content ("x_bare"), the window shown (mapped,
//                                   "mapped_x_bare") and the longest the program's window was shown
//                                   before its first frame ("unpainted_ms_worst")
//   BM_FirstWindow/threads:N/cold:C the program on a store of N threads (10 messages each), the store in
//                                   the page cache (C = 0) or evicted before each start (C = 1), against
//                                   the program on an empty folder in the same rounds ("over_empty_ms")
//   BM_MemoryAfterTheWindow         VmRSS 5 s after the first frame, program vs bare window
#include "bench/startup/startup_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A home of its own for one program: HOME and the XDG folders under `root`. The program's data folder
// is <root>/share/vornix.
QProcessEnvironment environmentUnder(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir().mkpath(root + u"/runtime"_s);
    QFile::setPermissions(root + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(u"HOME"_s, root);
    env.insert(u"XDG_DATA_HOME"_s, root + u"/share"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
    env.insert(u"XDG_CACHE_HOME"_s, root + u"/cache"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, root + u"/runtime"_s);
    env.insert(u"VORNIX_REPORT_FIRST_FRAME"_s, u"1"_s);
    env.insert(u"VORNIX_STARTUP_DIALOG"_s, u"print"_s);
    if (!env.contains(u"DISPLAY"_s) && !env.contains(u"QT_QPA_PLATFORM"_s)) env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return env;
}

struct Start {
    double mappedMs = 0;   // the platform shows the window (its first expose)
    double windowMs = 0;   // the top-level window's first frame
    double contentMs = 0;  // the first frame with the content in it
    double rssMiB = 0;     // VmRSS kSettleSeconds after that frame, when asked for
    double appCodeKiB = 0; // of which libApp.so's code (its block of start code, and any other page run)
};

constexpr int kSettleSeconds = 5;

double residentMiB(qint64 pid) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The resident KiB of the executable mappings of the file named `file` in a process.
double residentCodeKiB(qint64 pid, const QByteArray& file) {
    QFile smaps(u"/proc/%1/smaps"_s.arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return 0;
    double kib = 0;
    bool counting = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 5 && words[0].contains('-') && words[1].size() == 4)  // a mapping's first line
            counting = words[1] == "r-xp" && words.size() >= 6 && words.last().endsWith(file);
        else if (counting && words.size() >= 2 && words[0] == "Rss:")
            kib += words[1].toDouble();
    }
    return kib;
}

// Starts `program` in a home under `root`, waits for its first frames, and ends it as SIGTERM does.
// On any failure the reason is in `error` and nothing is returned.
std::optional<Start> startOnce(const QString& program, const QString& root, bool measureMemory, QString& error) {
    QProcess process;
    process.setProgram(program);
    process.setProcessEnvironment(environmentUnder(root));
    process.setStandardErrorFile(root + u"/stderr.txt"_s);
    const Clock::time_point before = Clock::now();
    process.start();
    if (!process.waitForStarted(10000)) {
        error = program + u" did not start: "_s + process.errorString();
        return std::nullopt;
    }
    const auto since = [before](qint64 ns) {
        return std::chrono::duration<double, std::milli>(Clock::time_point(std::chrono::nanoseconds(ns)) - before).count();
    };
    Start start;
    bool mapped = false, window = false, content = false;
    QByteArray pending;
    const Clock::time_point deadline = before + std::chrono::seconds(60);
    while (!(mapped && window && content) && Clock::now() < deadline && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        pending += process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (words.size() != 3 || words[0] != "vornix-first-frame") continue;
            if (words[1] == "mapped") mapped = true, start.mappedMs = since(words[2].toLongLong());
            if (words[1] == "window") window = true, start.windowMs = since(words[2].toLongLong());
            if (words[1] == "content") content = true, start.contentMs = since(words[2].toLongLong());
        }
    }
    if (!(mapped && window && content)) {
        error = program + u" showed no first frame (see "_s + root + u"/stderr.txt)"_s;
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    if (measureMemory) {
        QThread::sleep(kSettleSeconds);
        start.rssMiB = residentMiB(process.processId());
        start.appCodeKiB = residentCodeKiB(process.processId(), "/libApp.so");
    }
    process.terminate();
    if (!process.waitForFinished(20000)) {
        error = program + u" did not end on SIGTERM"_s;
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    // A run that ends unclean would leave its mark and make the next start read every page.
    if (QFile::exists(root + u"/share/vornix/running"_s)) {
        error = program + u" left its running mark: it did not end cleanly (see "_s + root + u"/stderr.txt)"_s;
        return std::nullopt;
    }
    return start;
}

QString programPath(const char* name) { return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name); }

// A home whose data folder holds a store of `threads` threads, made once per size for the run.
QString storeHome(int threads) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> homes;
    auto& home = homes[threads];
    if (!home) {
        home = std::make_unique<QTemporaryDir>();
        QDir().mkpath(home->path() + u"/share/vornix"_s);
        startup_bench::fillStore(home->path() + u"/share/vornix/docstore.sqlite"_s, threads, threads * 10);
    }
    return home->path();
}

// range(0): threads in the store (0: empty folder); range(1): 1 to evict the store before each start.
void BM_FirstWindow(benchmark::State& state) {
    const int threads = int(state.range(0));
    const bool cold = state.range(1) == 1;
    const QString vornix = programPath("vornix"), bare = programPath("startup_bare_window");
    std::vector<double> bareMs, emptyMs, emptyWindowMs, storeMs;
    std::vector<double> bareMappedMs, emptyMappedMs, unpaintedMs;  // shown, and shown without a frame
    QString error;
    int round = 0;
    for (auto _ : state) {
        // Each program in a fresh home, but the store's, which is kept between its starts.
        auto runBare = [&] {
            QTemporaryDir home;
            auto s = startOnce(bare, home.path(), false, error);
            if (s) bareMs.push_back(s->contentMs), bareMappedMs.push_back(s->mappedMs);
            return s.has_value();
        };
        auto runEmpty = [&] {
            QTemporaryDir home;
            auto s = startOnce(vornix, home.path(), false, error);
            if (s) {
                emptyMs.push_back(s->contentMs), emptyWindowMs.push_back(s->windowMs);
                emptyMappedMs.push_back(s->mappedMs), unpaintedMs.push_back(std::max(0.0, s->windowMs - s->mappedMs));
            }
            return s;
        };
        auto runStore = [&] {
            const QString home = storeHome(threads);
            if (cold) startup_bench::evict(home);
            auto s = startOnce(vornix, home, false, error);
            if (s) storeMs.push_back(s->contentMs);
            return s;
        };
        bool ok = true;
        std::optional<Start> measured;
        if (round++ % 2 == 0) {
            ok = runBare();
            if (ok) ok = (measured = runEmpty()).has_value();
            if (ok && threads > 0) ok = (measured = runStore()).has_value();
        } else {
            if (threads > 0) ok = (measured = runStore()).has_value();
            std::optional<Start> empty;
            if (ok) ok = (empty = runEmpty()).has_value();
            if (threads == 0) measured = empty;
            if (ok) ok = runBare();
        }
        if (!ok) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(measured->contentMs / 1000.0);
    }
    state.counters["bare_ms"] = median(bareMs);
    state.counters["empty_ms"] = median(emptyMs);
    state.counters["empty_window_ms"] = median(emptyWindowMs);
    if (threads == 0) {
        state.counters["x_bare"] = median(emptyMs) / median(bareMs);
        state.counters["goal_x"] = 1.2;
        // The window shown (mapped) against the bare one's; and how long it was shown with no frame.
        state.counters["mapped_ms"] = median(emptyMappedMs);
        state.counters["bare_mapped_ms"] = median(bareMappedMs);
        state.counters["mapped_x_bare"] = median(emptyMappedMs) / median(bareMappedMs);
        state.counters["goal_mapped_x"] = 1.15;
        state.counters["unpainted_ms_worst"] = unpaintedMs.empty() ? 0 : *std::max_element(unpaintedMs.begin(), unpaintedMs.end());
    } else {
        state.counters["store_ms"] = median(storeMs);
        state.counters["over_empty_ms"] = median(storeMs) - median(emptyMs);
        state.counters["goal_over_ms"] = cold ? 300 : 50;
    }
}
BENCHMARK(BM_FirstWindow)->Args({0, 0})
    ->ArgNames({"threads", "cold"})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstWindow)->Args({10000, 0})->Args({100000, 0})->Args({100000, 1})
    ->ArgNames({"threads", "cold"})
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Resident memory kSettleSeconds after the first frame: the program on an empty folder vs the bare window.
void BM_MemoryAfterTheWindow(benchmark::State& state) {
    const QString vornix = programPath("vornix"), bare = programPath("startup_bare_window");
    std::vector<double> bareMiB, vornixMiB, appCodeKiB;
    QString error;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const bool program = (i == 0) == (round % 2 == 0);
            QTemporaryDir home;
            auto s = startOnce(program ? vornix : bare, home.path(), true, error);
            if (!s) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
            (program ? vornixMiB : bareMiB).push_back(s->rssMiB);
            if (program) appCodeKiB.push_back(s->appCodeKiB);
        }
        ++round;
        state.SetIterationTime(kSettleSeconds);
    }
    state.counters["rss_MiB"] = median(vornixMiB);
    state.counters["bare_MiB"] = median(bareMiB);
    state.counters["x_bare"] = median(vornixMiB) / median(bareMiB);
    state.counters["goal_x"] = 1.5;
    // Grows when the start runs code outside libApp's start block: measure the block anew
    // (scripts/order_start_code.py).
    state.counters["app_code_KiB"] = median(appCodeKiB);
}
BENCHMARK(BM_MemoryAfterTheWindow)->Iterations(4)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
