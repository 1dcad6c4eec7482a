// What the data folder costs the start: the check that runs before the first window (header, schema and
// a first read of every store) against the full check after a run that did not end cleanly (every file
// read through in file order, then SQLite's quick_check of every page, on a worker thread; goal: at most
// 2 s on the 340 MB store out of the page cache).
// Stores of three sizes: none (a first start), 34 MB (10,000 threads, 100,000 messages) and 340 MB
// (100,000 threads, 1,000,000 messages); warm (the files in the page cache) and cold (evicted with
// posix_fadvise DONTNEED before every round). Each line prints the cheap check's time beside the full
// read's from the same rounds ("full_ms", "ratio" = full over cheap).
#include "bench/startup/startup_bench.h"

#include "backend/common/data_paths.h"
#include "backend/runtime/data_files.h"
#include "docstore/document_store.h"
#include "docstore/write.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace startup_bench {

// A document store with `threads` threads and `messages` messages: a few made through the store, the
// rest copies of their rows written straight into its tables (sound SQLite, the store's own schema,
// made in seconds instead of the store's minutes).
void fillStore(const QString& path, int threads, int messages) {
    {
        docstore::DocumentStore store;
        store.open(path);
        QList<docstore::Write> writes;
        writes.append(docstore::Write::set(u"users/u0/threads/t0"_s,
                                           {{u"userId"_s, u"u0"_s}, {u"title"_s, u"A conversation about the markets of Accra"_s},
                                            {u"members"_s, QVariantList{u"u0"_s}}, {u"isPinned"_s, false}}));
        writes.append(docstore::Write::set(u"users/u0/threads/t0/chats/m0"_s,
                                           {{u"text"_s, QString(260, u'w')}, {u"role"_s, u"model"_s}, {u"status"_s, u"completed"_s}}));
        store.commit(docstore::AuthContext::admin(), writes);
        store.close();
    }
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const QByteArray sql =
        "PRAGMA journal_mode=WAL; BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QByteArray::number(threads) + ")"
        " INSERT INTO docs(coll, name, data, ctime, mtime) SELECT d.coll, 't' || i, d.data, d.ctime + i, d.mtime + i"
        " FROM n, docs d WHERE d.name = 't0';"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QByteArray::number(messages) + ")"
        " INSERT INTO docs(coll, name, data, ctime, mtime) SELECT d.coll, 'm' || i, d.data, d.ctime + i, d.mtime + i"
        " FROM n, docs d WHERE d.name = 'm0';"
        "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) qFatal("filling the store: %s", error);
    sqlite3_close(db);
}

// Drops the folder's files from the page cache (written back first), as after a reboot.
void evict(const QString& dir) {
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

}  // namespace startup_bench

namespace {

using startup_bench::evict;
using startup_bench::fillStore;

struct DataSet {
    std::unique_ptr<QTemporaryDir> root;
    backend::DataPaths paths;
    qint64 bytes = 0;
};

// Made once per size and kept for the program's run.
const DataSet& dataSet(int threads) {
    static std::map<int, DataSet> sets;
    auto it = sets.find(threads);
    if (it != sets.end()) return it->second;
    DataSet set;
    set.root = std::make_unique<QTemporaryDir>();
    set.paths = backend::DataPaths::under(set.root->path());
    set.paths.ensure();
    if (threads > 0) {
        const QString store = set.paths.data(u"docstore.sqlite"_s);
        fillStore(store, threads, threads * 10);
        set.bytes = QFile(store).size();
    }
    return sets.emplace(threads, std::move(set)).first->second;
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// range(0): threads (0, 10,000 or 100,000); range(1): 1 cold, 0 warm.
void BM_CheckBeforeTheWindow(benchmark::State& state) {
    const DataSet& set = dataSet(int(state.range(0)));
    const bool cold = state.range(1) == 1;
    double cheap = 0, full = 0;
    backend::DataFiles::fullCheck(set.paths);  // warm: both start from a cached file
    for (auto _ : state) {
        if (cold) evict(set.root->path());
        auto start = Clock::now();
        if (backend::DataFiles::check(set.paths)) state.SkipWithError("the check found a problem in a sound store");
        const double c = secondsSince(start);
        if (cold) evict(set.root->path());
        start = Clock::now();
        if (backend::DataFiles::fullCheck(set.paths)) state.SkipWithError("the full check found a problem in a sound store");
        const double f = secondsSince(start);
        cheap += c;
        full += f;
        state.SetIterationTime(c);
    }
    state.counters["store_MB"] = double(set.bytes) / 1e6;
    state.counters["full_ms"] = benchmark::Counter(full * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = cheap > 0 ? full / cheap : 0;
    if (cold) state.counters["goal_full_ms"] = 2000;
}
BENCHMARK(BM_CheckBeforeTheWindow)
    ->ArgsProduct({{0, 10000, 100000}, {0, 1}})
    ->ArgNames({"threads", "cold"})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
