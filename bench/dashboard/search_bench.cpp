// search_bench: the search page over the embedded backend, one user's 10,000 threads among 50,000.
//   BM_SearchService     one SearchService::search over the database channel (p95 in the counters)
//   BM_StoreQuery        the same query on the store directly, no channel (the floor to compare with)
//   BM_TypingToPainted   a 12-letter query typed at 80 ms a key (on the manual clock): searches sent,
//                        and the time from the debounce timer to the results painted
#include "bench/bench_main.h"
#include "bench/service_environment.h"
#include "app/pages/dashboard/search/dashboard_search.h"
#include "app/services/auth_service.h"
#include "app/services/search_service.h"
#include "app/utils/search_keywords.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "kit/async/clock.h"
#include "tests/app/core/app_test_support.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Environment = bench::ServiceEnvironment;

// Together these make 50,000 threads, of which the signed-in user owns 10,000.
constexpr int kMine = 10000;
constexpr int kOthers = 40000;
// Thread i takes kWords[i % 8] as the first word of its title.
const QStringList kWords = {u"trip"_s, u"recipe"_s, u"history"_s, u"wedding"_s, u"proverbs"_s, u"music"_s, u"market"_s, u"letter"_s};

struct Seeded {
    std::unique_ptr<Environment> env;
    QString uid;
};

// The seeded data lives on the heap so that main can delete it at a chosen moment instead of
// leaving it to static destruction.
Seeded* g_seeded = nullptr;

// Runs the event loop until done (at most ms); never sleeps, so the time measured is the work.
bool spin(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Calls done once more after the loop, so the result is true even if the condition became true
    // on the last turn.
    return done();
}

// The first call builds and seeds everything; later benchmarks reuse the same data, and because
// each calls this before its loop, seeding is never timed.
Seeded& seeded() {
    if (g_seeded) return *g_seeded;
    g_seeded = new Seeded([] {
        Seeded out;
        out.env = std::make_unique<Environment>();
        testsupport::loadResources();
        // The anonymous user's uid owns the first kMine threads and is the uid every query runs
        // as.
        out.uid = test_support::await(AuthService::auth().signInAnonymously()).user->uid;
        docstore::DocumentStore& store = out.env->backend().documentStore();
        const auto admin = docstore::AuthContext::admin();
        QList<docstore::Write> writes;
        const auto flush = [&] {
            store.commit(admin, writes);
            writes.clear();
        };
        // Threads of other users are spread over 400 owners, other0 to other399, chosen by i %
        // 400.
        for (int i = 0; i < kMine + kOthers; ++i) {
            const bool mine = i < kMine;
            const QString owner = mine ? out.uid : u"other%1"_s.arg(i % 400);
            // For i = 12345 this is "recipe 381 planning 12345", since 12345 % 8 = 1 and 12345 %
            // 997 = 381.
            const QString title = u"%1 %2 planning %3"_s.arg(kWords.at(i % kWords.size())).arg(i % 997).arg(i);
            writes.append(docstore::Write::set(
                u"users/%1/threads/t%2"_s.arg(owner).arg(i),
                {{u"userId"_s, owner}, {u"title"_s, title}, {u"titleLowercase"_s, title.toLower()},
                 {u"members"_s, QVariantList{owner}}, {u"isIncognito"_s, false}, {u"isPinned"_s, false},
                 {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000 + i * 1000LL))}}));
            if (writes.size() == 500) flush();
        }
        // Commits whatever the loop left short of 500.
        flush();
        return out;
    }());
    return *g_seeded;
}

// Iteration n uses kQueries[n % 6], so the six queries repeat in turn.
const QStringList kQueries = {u"trip 1"_s, u"recipe"_s, u"history 99"_s, u"wedding 5"_s, u"music 12"_s, u"market 300"_s};

void BM_SearchService(benchmark::State& state) {
    seeded();
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // await returns only after the search's result arrives over the channel.
        const QList<Thread> found = test_support::await(SearchService::search(kQueries.at(n++ % kQueries.size())));
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        ms.push_back(elapsed);
        benchmark::DoNotOptimize(found.size());
        // The elapsed value is in milliseconds while SetIterationTime takes seconds.
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["p95_ms"] = bench::percentile(ms, 0.95);
}
BENCHMARK(BM_SearchService)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_StoreQuery(benchmark::State& state) {
    Seeded& s = seeded();
    docstore::DocumentStore& store = s.env->backend().documentStore();
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        // prefixRange gives the titleLowercase bounds for the query text. Only runQuery is timed,
        // not the building of the query.
        const auto [from, to] = prefixRange(kQueries.at(n++ % kQueries.size()));
        const docstore::Query q =
            docstore::Query::collection(u"users/%1/threads"_s.arg(s.uid))
                .where(docstore::Filter::andOf({docstore::Filter::orOf({docstore::Filter::where(u"userId"_s, docstore::FilterOp::Equal, s.uid),
                                                                        docstore::Filter::where(u"members"_s, docstore::FilterOp::ArrayContains, s.uid)}),
                                                docstore::Filter::where(u"isIncognito"_s, docstore::FilterOp::Equal, false)}))
                .orderedBy(u"titleLowercase"_s)
                .startAt({from})
                .endAt({to})
                .limitedTo(SearchService::kLimit);
        QElapsedTimer t;
        t.start();
        // The query runs under the user's own auth context rather than as admin.
        const auto found = store.runQuery(docstore::AuthContext::user(s.uid), q);
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        ms.push_back(elapsed);
        benchmark::DoNotOptimize(found.size());
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["p95_ms"] = bench::percentile(ms, 0.95);
}
BENCHMARK(BM_StoreQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_TypingToPainted(benchmark::State& state) {
    seeded();
    std::vector<double> ms;
    int searches = 0;
    for (auto _ : state) {
        // Timers go by this clock, which moves only through advance, so the 80 ms key gaps and the
        // debounce cost no real time.
        kit::ScopedManualClock clock;
        testsupport::RootView root(QSize(1280, 800));
        int sent = 0;
        // The search function counts every call, so searches_per_query shows how many searches the
        // typing caused.
        auto* page = new DashboardSearch(&root, [&sent](QString q) {
            ++sent;
            return SearchService::search(std::move(q));
        });
        page->setGeometry(root.rect());
        root.show();
        // Waiting until the recent list is loaded keeps the page's first load out of the
        // measurement.
        spin([&] { return !page->recent().isEmpty(); });
        // Twelve keys, each followed by 80 ms of manual time.
        for (const QChar c : u"trip 1 plann"_s) {
            QTest::keyClick(page->field(), c.toLatin1());
            clock.advance(80);
        }
        // The last key was already followed by 80 ms; this brings the time since it to kDebounceMs
        // - 1, one millisecond short of the debounce.
        clock.advance(DashboardSearch::kDebounceMs - 80 - 1);
        bool painted = false;
        // Connecting only now means painted is set only by results that follow the debounce.
        // repaint paints at once, so the measured time includes the paint.
        QObject::connect(page, &DashboardSearch::changed, page, [&] {
            page->repaint();
            painted = true;
        });
        QElapsedTimer t;
        t.start();
        // The wall-clock timer is already running, so the time covers the search sent from the
        // timer, its reply and the paint.
        clock.advance(1);   // the debounce timer fires
        spin([&] { return painted; });
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        ms.push_back(elapsed);
        searches += sent;
        state.SetIterationTime(elapsed / 1000.0);
    }
    // A value of 1 means the typing was coalesced into a single search.
    state.counters["searches_per_query"] = double(searches) / double(ms.size());
    state.counters["p95_ms"] = bench::percentile(ms, 0.95);
}
BENCHMARK(BM_TypingToPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// If no benchmark ran seeded(), g_seeded is still null, and deleting it does nothing.
int main(int argc, char** argv) {
    // The backend goes while the application still stands.
    return bench::runInPrivateHome<QApplication>(argc, argv, [] { delete g_seeded; });
}
