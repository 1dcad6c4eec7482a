// Speed of the document store on the shapes the application uses: the side bar's recent-threads
// collection-group query, a page of one thread's messages, commit-to-listener latency with many
// listeners open, and single versus batched writes.
#include "docstore/document_store.h"
#include "docstore/value.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

// One store shared by the read benchmarks, filled once.
struct Fixture {
    QTemporaryDir dir;
    DocumentStore store;
    double fillSeconds = 0;

    Fixture() {
        store.open(dir.filePath(u"bench.sqlite"_s));
        QElapsedTimer timer;
        timer.start();
        QList<Write> batch;
        auto flush = [&] {
            store.commit(AuthContext::admin(), batch);
            batch.clear();
        };
        for (int u = 0; u < kUsers; ++u) {
            store.commit(AuthContext::admin(), {Write::set(u"users/"_s + userId(u), {{u"name"_s, userId(u)}})});
            for (int t = 0; t < kThreadsPerUser; ++t) {
                batch.append(Write::set(u"users/%1/threads/t%2"_s.arg(userId(u)).arg(t), threadDoc(u, t)));
                if (batch.size() == DocumentStore::kMaxWritesPerBatch) flush();
            }
        }
        for (int m = 0; m < kMessages; ++m) {
            batch.append(Write::set(u"users/user0001/threads/t1/chats/m%1"_s.arg(m, 5, 10, QLatin1Char('0')), messageDoc(u"user0001"_s, m)));
            if (batch.size() == DocumentStore::kMaxWritesPerBatch) flush();
        }
        if (!batch.isEmpty()) flush();
        fillSeconds = timer.elapsed() / 1000.0;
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

void BM_RecentThreads(benchmark::State& state) {
    Fixture& f = Fixture::get();
    state.counters["fill_s"] = f.fillSeconds;
    int u = 0;
    for (auto _ : state) {
        const QString uid = userId(u++ % kUsers);
        const auto docs = f.store.runQuery(AuthContext::user(uid), recentThreads(uid));
        if (docs.size() != 30) state.SkipWithError("expected a full page of 30 threads");
        benchmark::DoNotOptimize(docs);
    }
}
BENCHMARK(BM_RecentThreads)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MessagePage(benchmark::State& state) {
    Fixture& f = Fixture::get();
    const Query q = Query::collection(u"users/user0001/threads/t1/chats"_s).orderedBy(u"createdAt"_s, true).limitedTo(30);
    for (auto _ : state) {
        const auto docs = f.store.runQuery(AuthContext::user(u"user0001"_s), q);
        if (docs.size() != 30) state.SkipWithError("expected 30 messages");
        benchmark::DoNotOptimize(docs);
    }
}
BENCHMARK(BM_MessagePage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
