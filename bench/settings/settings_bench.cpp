// settings_bench: the data controls over the embedded backend, on an account of 200 threads x 50
// messages and 200 stored files. Each figure is one call as the App makes it.
#include "bench/bench_main.h"
#include "app/services/data_export_file.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "plugins/auth/client/firebase_auth.h"
#include "plugins/cloud_functions/client/firebase_functions.h"
#include "storage/storage_service.h"
#include "tests/backend/support/backend_fixture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the backend fixture outside a test: the constructor calls SetUp before making the auth
// client over the fixture's messenger, and the destructor drops that client before TearDown, so
// the client exists only while the fixture is set up.
struct Environment : testing_support::BackendFixture {
    Environment() {
        SetUp();
        auth = std::make_unique<plugins::auth::FirebaseAuth>(appMessenger());
    }
    ~Environment() override {
        auth.reset();
        TearDown();
    }
    void TestBody() override {}
    // Each call signs in another anonymous guest, which gives the import bench an empty account
    // for every round.
    void newGuest() { wait(auth->signInAnonymously()); }
    // Makes a new functions client over the messenger for each call, blocks in wait until the call
    // answers, and returns only the answer's data.
    QVariant call(const QString& name, const QVariantMap& data) {
        return wait(plugins::cloud_functions::FirebaseFunctions(appMessenger()).httpsCallable(name).call(data)).data;
    }
    // A signed-in guest with 200 threads of 50 messages and 200 stored files; its uid.
    QString seedAccount() {
        // Each call signs in a new guest, so every seeded account is separate from the ones before
        // it.
        const QString uid = wait(auth->signInAnonymously()).user->uid;
        docstore::DocumentStore& store = backend().documentStore();
        const auto admin = docstore::AuthContext::admin();
        QList<docstore::Write> writes;
        // Commits the queued writes as admin once 400 or more are waiting; with force it also
        // commits a smaller rest. In all, 200 threads × (1 + 50) writes come to 10,200 writes.
        auto flush = [&](bool force) {
            if (writes.size() >= 400 || (force && !writes.isEmpty())) {
                store.commit(admin, writes);
                writes.clear();
            }
        };
        // Thread t is created t minutes after base, and its message m m seconds after that. Since
        // m < 50, every message stays inside its thread's minute: t = 2, m = 3 gives base +
        // 123,000 ms.
        const qint64 base = 1760000000000;
        for (int t = 0; t < 200; ++t) {
            const QString thread = u"users/%1/threads/t%2"_s.arg(uid).arg(t);
            writes.append(docstore::Write::set(
                thread, {{u"id"_s, u"t%1"_s.arg(t)}, {u"userId"_s, uid}, {u"title"_s, u"Conversation %1"_s.arg(t)},
                         {u"isPinned"_s, t % 10 == 0}, {u"isIncognito"_s, false}, {u"members"_s, QVariantList{uid}},
                         {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(base + t * 60000))}}));
            for (int m = 0; m < 50; ++m) {
                // Even messages are the user's and odd ones the assistant's, so each thread has 25
                // of each.
                const bool mine = m % 2 == 0;
                writes.append(docstore::Write::set(
                    thread + u"/chats/m%1"_s.arg(m),
                    {{u"text"_s, mine ? u"Question %1 about the market in Kano?"_s.arg(m)
                                      : u"An answer of a few lines, **with** some _markdown_ and a list:\n- one\n- two"_s},
                     {u"sender"_s, mine ? uid : u"Vornix"_s},
                     {u"role"_s, mine ? u"User"_s : u"Assistant"_s},
                     {u"threadId"_s, u"t%1"_s.arg(t)},
                     {u"status"_s, u"completed"_s},
                     {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(base + t * 60000 + m * 1000))}}));
                flush(false);
            }
        }
        flush(true);
        // Two hundred files of 4,096 bytes each, about 800 KiB, stored under the guest's uid.
        const QByteArray picture(4096, 'x');
        for (int b = 0; b < 200; ++b)
            backend().storage().putBytesAsAdmin(u"users/%1/files/f%2.png"_s.arg(uid).arg(b), picture, u"image/png"_s, uid);
        return uid;
    }
    std::unique_ptr<plugins::auth::FirebaseAuth> auth;
};

const QVariantMap kAllTime{{u"range"_s, u"all_time"_s}};

// Seeding happens once before the loop, so every iteration exports the same account.
void BM_ExportUserData(benchmark::State& state) {
    Environment env;
    env.seedAccount();
    for (auto _ : state) benchmark::DoNotOptimize(env.call(u"exportUserData"_s, kAllTime));
}
BENCHMARK(BM_ExportUserData)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EncodeAndWriteExport(benchmark::State& state) {
    Environment env;
    env.seedAccount();
    // The export is fetched only once, so the loop times just encoding and writing. The ++n gives
    // each round its own file (export-1.json, export-2.json, …).
    const QVariant answer = env.call(u"exportUserData"_s, kAllTime);
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        const QByteArray bytes = data_export::encode(answer);
        benchmark::DoNotOptimize(data_export::write(bytes, u"export-%1.json"_s.arg(++n), std::nullopt, QDir(dir.path())));
    }
}
BENCHMARK(BM_EncodeAndWriteExport)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportExportIntoFreshAccount(benchmark::State& state) {
    Environment env;
    env.seedAccount();
    const QByteArray bytes = data_export::encode(env.call(u"exportUserData"_s, kAllTime));
    // The encoded export is sent as UTF-8 text in content, and the bytes counter reports its size.
    const QVariantMap payload{{u"provider"_s, u"other_ai"_s},
                              {u"filename"_s, u"vornix-data-export.json"_s},
                              {u"content"_s, QString::fromUtf8(bytes)}};
    state.counters["bytes"] = double(bytes.size());
    for (auto _ : state) {
        // The sign-in is left out of the timing, and each round imports into a fresh, empty guest.
        state.PauseTiming();
        env.newGuest();
        state.ResumeTiming();
        benchmark::DoNotOptimize(env.call(u"importAIData"_s, payload));
    }
}
BENCHMARK(BM_ImportExportIntoFreshAccount)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeleteAccount(benchmark::State& state) {
    Environment env;
    for (auto _ : state) {
        // Each round seeds a new account with the timer paused, since the round before deleted its
        // own.
        state.PauseTiming();
        env.seedAccount();
        state.ResumeTiming();
        benchmark::DoNotOptimize(env.call(u"deleteAccount"_s, {{u"reason"_s, u"reason_other"_s}, {u"otherText"_s, u"bench"_s}}));
    }
}
BENCHMARK(BM_DeleteAccount)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::runInPrivateHome<QCoreApplication>(argc, argv); }
