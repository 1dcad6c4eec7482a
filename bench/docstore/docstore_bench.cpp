// Speed of the document store on the shapes the application uses: the side bar's recent-threads
// collection-group query, a page of one thread's messages, commit-to-listener latency with many
// listeners open, and single versus batched writes. The read and fill figures are paired with the
// floor: the same data in plain SQLite tables asked with hand-written SQL, in the same process,
// so every run prints how far the store is from it.
#include "plain_thread_tables.h"

#include "docstore/document_store.h"
#include "docstore/value.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

// DOCSTORE_BENCH_USERS shrinks the fixture for a quick look; the figures are for 1000.
const int kUsers = qEnvironmentVariableIntValue("DOCSTORE_BENCH_USERS") > 0 ? qEnvironmentVariableIntValue("DOCSTORE_BENCH_USERS") : 1000;
constexpr int kThreadsPerUser = 100;  // 100,000 thread documents in all
constexpr int kMessages = 10000;      // in the big thread

QString userId(int u) { return u"user%1"_s.arg(u, 4, 10, QLatin1Char('0')); }

QVariantMap threadDoc(int u, int t) {
    const QString owner = userId(u);
    QVariantList members{owner};
    QVariantList details{QVariantMap{{u"uid"_s, owner}, {u"name"_s, owner}, {u"email"_s, QString()}, {u"avatar"_s, QString()}}};
    if (t % 10 == 0) {  // every tenth thread is a group with two more members
        for (int k = 1; k <= 2; ++k) {
            const QString m = userId((u + k * 7) % kUsers);
            members.append(m);
            details.append(QVariantMap{{u"uid"_s, m}, {u"name"_s, m}, {u"email"_s, QString()}, {u"avatar"_s, QString()}});
        }
    }
    const QString title = u"Conversation %1 about things"_s.arg(t);
    return {{u"id"_s, u"t%1"_s.arg(t)},
            {u"userId"_s, owner},
            {u"title"_s, title},
            {u"titleLowercase"_s, title.toLower()},
            {u"firstPrompt"_s, u"Tell me something interesting about topic number %1, please."_s.arg(t)},
            {u"files"_s, QVariant()},
            {u"isPinned"_s, t % 17 == 0},
            {u"isGroup"_s, t % 10 == 0},
            {u"isIncognito"_s, t % 13 == 0},
            {u"isPublic"_s, false},
            {u"permission"_s, u"private"_s},
            {u"members"_s, members},
            {u"memberDetails"_s, details},
            {u"createdAt"_s, QVariant::fromValue(Timestamp{1'700'000'000 + u * 1000 + t, 0})},
            {u"updatedAt"_s, QVariant::fromValue(Timestamp{1'700'000'000 + u * 1000 + t, 0})}};
}

QVariantMap messageDoc(const QString& author, qint64 n) {
    return {{u"authorId"_s, author},
            {u"role"_s, n % 2 ? u"model"_s : u"user"_s},
            {u"sender"_s, author},
            {u"text"_s, u"Message number %1 with a few words of text in it."_s.arg(n)},
            {u"status"_s, u"completed"_s},
            {u"likedBy"_s, QVariantList{}},
            {u"createdAt"_s, QVariant::fromValue(Timestamp{1'700'000'000 + n, 0})}};
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One store and its floor shared by the read benchmarks, filled once with the same batches.
struct Fixture {
    QTemporaryDir dir;
    DocumentStore store;
    floor::PlainThreadTables plain;
    double threadFillSeconds = 0;       // the store: the 100,000 threads, 500 a commit
    double floorThreadFillSeconds = 0;  // the floor: the same rows, 500 a transaction

    Fixture() {
        store.open(dir.filePath(u"bench.sqlite"_s));
        plain.open(dir.filePath(u"floor.sqlite"_s));
        QList<Write> batch;
        QList<floor::PlainThreadTables::Thread> threads;
        auto flushThreads = [&] {
            const auto start = Clock::now();
            store.commit(AuthContext::admin(), batch);
            threadFillSeconds += secondsSince(start);
            const auto floorStart = Clock::now();
            plain.insertThreads(threads);
            floorThreadFillSeconds += secondsSince(floorStart);
            batch.clear();
            threads.clear();
        };
        for (int u = 0; u < kUsers; ++u) {
            store.commit(AuthContext::admin(), {Write::set(u"users/"_s + userId(u), {{u"name"_s, userId(u)}})});
            for (int t = 0; t < kThreadsPerUser; ++t) {
                const QVariantMap doc = threadDoc(u, t);
                batch.append(Write::set(u"users/%1/threads/t%2"_s.arg(userId(u)).arg(t), doc));
                threads.append({userId(u), u"t%1"_s.arg(t), doc});
                if (batch.size() == DocumentStore::kMaxWritesPerBatch) flushThreads();
            }
        }
        if (!batch.isEmpty()) flushThreads();
        QList<floor::PlainThreadTables::Message> messages;
        auto flushMessages = [&] {
            store.commit(AuthContext::admin(), batch);
            plain.insertMessages(messages);
            batch.clear();
            messages.clear();
        };
        for (int m = 0; m < kMessages; ++m) {
            const QString id = u"m%1"_s.arg(m, 5, 10, QLatin1Char('0'));
            const QVariantMap doc = messageDoc(u"user0001"_s, m);
            batch.append(Write::set(u"users/user0001/threads/t1/chats/"_s + id, doc));
            messages.append({u"user0001"_s, u"t1"_s, id, doc});
            if (batch.size() == DocumentStore::kMaxWritesPerBatch) flushMessages();
        }
        if (!batch.isEmpty()) flushMessages();
    }

    static Fixture& get() {
        static Fixture f;
        return f;
    }
};

Query recentThreads(const QString& uid) {
    return Query::group(u"threads"_s)
        .where(Filter::andOf({Filter::orOf({Filter::where(u"userId"_s, FilterOp::Equal, uid),
                                            Filter::where(u"members"_s, FilterOp::ArrayContains, uid)}),
                              Filter::where(u"isIncognito"_s, FilterOp::Equal, false)}))
        .orderedBy(u"isPinned"_s, true)
        .orderedBy(u"createdAt"_s, true)
        .limitedTo(30);
}

// Each iteration asks the store and then the floor the same question; the reported time is the
// store's, floor_ms the floor's, and ratio the store's total over the floor's (paired, so a busy
// moment of the machine weighs on both).
struct Paired {
    benchmark::State& state;
    double store = 0, floor = 0;

    template <typename StoreCall, typename FloorCall>
    void round(StoreCall&& storeCall, FloorCall&& floorCall) {
        const auto start = Clock::now();
        storeCall();
        const double s = secondsSince(start);
        const auto floorStart = Clock::now();
        floorCall();
        const double f = secondsSince(floorStart);
        store += s;
        floor += f;
        state.SetIterationTime(s);
    }
    ~Paired() {
        state.counters["floor_ms"] = benchmark::Counter(floor * 1000, benchmark::Counter::kAvgIterations);
        state.counters["ratio"] = floor > 0 ? store / floor : 0;
    }
};

void BM_RecentThreads(benchmark::State& state) {
    Fixture& f = Fixture::get();
    state.counters["fill_s"] = f.threadFillSeconds;
    state.counters["floor_fill_s"] = f.floorThreadFillSeconds;
    state.counters["fill_ratio"] = f.threadFillSeconds / f.floorThreadFillSeconds;
    Paired paired{state};
    int u = 0;
    for (auto _ : state) {
        const QString uid = userId(u++ % kUsers);
        paired.round(
            [&] {
                const auto docs = f.store.runQuery(AuthContext::user(uid), recentThreads(uid));
                if (docs.size() != 30) state.SkipWithError("expected a full page of 30 threads");
                benchmark::DoNotOptimize(docs);
            },
            [&] {
                const auto rows = f.plain.recentThreads(uid, 30);
                if (rows.size() != 30) state.SkipWithError("the floor expected a full page of 30 threads");
                benchmark::DoNotOptimize(rows);
            });
    }
}
BENCHMARK(BM_RecentThreads)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MessagePage(benchmark::State& state) {
    Fixture& f = Fixture::get();
    const Query q = Query::collection(u"users/user0001/threads/t1/chats"_s).orderedBy(u"createdAt"_s, true).limitedTo(30);
    Paired paired{state};
    for (auto _ : state) {
        paired.round(
            [&] {
                const auto docs = f.store.runQuery(AuthContext::user(u"user0001"_s), q);
                if (docs.size() != 30) state.SkipWithError("expected 30 messages");
                benchmark::DoNotOptimize(docs);
            },
            [&] {
                const auto rows = f.plain.messagePage(u"user0001"_s, u"t1"_s, 30);
                if (rows.size() != 30) state.SkipWithError("the floor expected 30 messages");
                benchmark::DoNotOptimize(rows);
            });
    }
}
BENCHMARK(BM_MessagePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A single write reaching its listener while 50 listeners are open: 25 message pages of
// different threads and 25 profiles. Measured from the commit call to the callback.
void BM_CommitToListener(benchmark::State& state) {
    Fixture& f = Fixture::get();
    const AuthContext admin = AuthContext::admin();
    QList<DocumentStore::ListenerId> ids;
    QElapsedTimer timer;
    qint64 deliveredAt = -1;
    for (int i = 0; i < 25; ++i) {
        const QString chats = u"users/%1/threads/t1/chats"_s.arg(userId(i + 1));
        ids.append(f.store.listenQuery(admin, Query::collection(chats).orderedBy(u"createdAt"_s, true).limitedTo(30),
                                       [&](const QuerySnapshot&) { deliveredAt = timer.nsecsElapsed(); }));
        ids.append(f.store.listenDocument(admin, u"users/"_s + userId(i + 1), [](const DocumentSnapshot&) {}));
    }
    QCoreApplication::processEvents();
    static qint64 n = 0;  // every write is a new message, across all runs of this function
    for (auto _ : state) {
        deliveredAt = -1;
        timer.start();
        ++n;
        f.store.commit(admin, {Write::set(u"users/user0001/threads/t1/chats/live%1"_s.arg(n), messageDoc(u"user0001"_s, 2'000'000'000 + n))});
        for (int spin = 0; deliveredAt < 0; ++spin) {
            QCoreApplication::processEvents();
            if (spin > 1'000'000) {
                state.SkipWithError("the listener never saw the write");
                break;
            }
        }
        state.SetIterationTime(deliveredAt / 1e9);
    }
    for (auto id : ids) f.store.removeListener(id);
}
BENCHMARK(BM_CommitToListener)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The first start after an upgrade: the read benchmarks' file (100,000 threads, 10,000 messages)
// as the program before the composite indexes left it. open_ms is the open of that file (the start
// waits for it), old_open_ms the same file opened without composite indexes (what the start cost
// before); then the documents get their entries in steps from the event loop: longest_step_ms is
// the longest the loop is held by one, build_s the time until every index serves queries.
void BM_FirstStartAfterUpgrade(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString copy = dir.filePath(u"older.sqlite"_s);
        sqlite3* db = nullptr;
        sqlite3_open(f.dir.filePath(u"bench.sqlite"_s).toUtf8().constData(), &db);
        const QByteArray vacuum = "VACUUM INTO '" + copy.toUtf8() + "'";
        bool ok = sqlite3_exec(db, vacuum.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        sqlite3_open(copy.toUtf8().constData(), &db);
        ok = ok && sqlite3_exec(db, "DROP TABLE cidx; DROP TABLE cindexes;", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        if (!ok) {
            state.SkipWithError("could not make the older file");
            break;
        }
        double oldOpen = 0, open = 0, longest = 0;
        {
            DocumentStore older;
            const auto start = Clock::now();
            older.open(copy, defaultGroupIndexes(), {});
            oldOpen = secondsSince(start);
        }
        DocumentStore store;
        auto start = Clock::now();
        store.open(copy);
        open = secondsSince(start);
        const auto buildStart = Clock::now();
        int steps = 0;
        while (!store.compositeIndexesReady()) {
            const auto stepStart = Clock::now();
            QCoreApplication::processEvents();
            longest = std::max(longest, secondsSince(stepStart));
            if (++steps > 10'000'000) {
                state.SkipWithError("the build never ended");
                break;
            }
        }
        const double build = secondsSince(buildStart);
        state.SetIterationTime(open);
        state.counters["open_ms"] = open * 1000;
        state.counters["old_open_ms"] = oldOpen * 1000;
        state.counters["longest_step_ms"] = longest * 1000;
        state.counters["build_s"] = build;
        const auto docs = store.runQuery(AuthContext::user(userId(7)), recentThreads(userId(7)));
        if (docs.size() != 30) state.SkipWithError("expected a full page after the build");
    }
}
BENCHMARK(BM_FirstStartAfterUpgrade)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// 10,000 writes: one commit each, or in batches of 500. Each iteration is the whole run.
void BM_TenThousandWrites(benchmark::State& state) {
    const int perBatch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        auto store = std::make_unique<DocumentStore>();
        store->open(dir->filePath(u"writes.sqlite"_s));
        state.ResumeTiming();
        QList<Write> batch;
        for (int i = 0; i < 10000; ++i) {
            batch.append(Write::set(u"users/u1/threads/t1/chats/m%1"_s.arg(i), messageDoc(u"u1"_s, i)));
            if (batch.size() == perBatch) {
                store->commit(AuthContext::admin(), batch);
                batch.clear();
            }
        }
        state.PauseTiming();
        store.reset();
        dir.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TenThousandWrites)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
