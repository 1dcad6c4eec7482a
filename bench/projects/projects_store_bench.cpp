// The project workspace's and the studio's reads on the embedded document store, as the signed-in
// user (access rules included): a project's recent conversations (500 of the user's 5,000 threads
// belong to the project) and "My Images" (1,000 pictures among 20,000 messages of the user's threads).
#include "docstore/document_store.h"
#include "docstore/value.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

constexpr int kThreads = 5000;        // of the user; every tenth is in the project
constexpr int kPictureThreads = 200;  // threads holding the messages below
constexpr int kMessages = 20000;      // every twentieth is a picture answer
const QString kUser = u"me"_s;

struct StoreFixture {
    QTemporaryDir dir;
    DocumentStore store;
    StoreFixture() {
        store.open(dir.filePath(u"bench.sqlite"_s));
        QList<Write> batch;
        auto add = [&](Write w) {
            batch.append(std::move(w));
            if (batch.size() == DocumentStore::kMaxWritesPerBatch) flush(batch);
        };
        for (int t = 0; t < kThreads; ++t) {
            QVariantMap doc{{u"id"_s, u"t%1"_s.arg(t)},
                            {u"userId"_s, kUser},
                            {u"title"_s, u"Conversation %1"_s.arg(t)},
                            {u"members"_s, QVariantList{kUser}},
                            {u"isGroup"_s, false},
                            {u"isIncognito"_s, false},
                            {u"isPinned"_s, false},
                            {u"createdAt"_s, QVariant::fromValue(Timestamp{1'700'000'000 + t, 0})},
                            {u"updatedAt"_s, QVariant::fromValue(Timestamp{1'700'000'000 + t, 0})}};
            if (t % 10 == 0) doc.insert(u"projectId"_s, u"p1"_s);
            add(Write::set(u"users/me/threads/t%1"_s.arg(t), doc));
        }
        for (int m = 0; m < kMessages; ++m) {
            const bool picture = m % 20 == 0;
            QVariantMap doc{{u"authorId"_s, kUser},
                            {u"threadId"_s, u"t%1"_s.arg(m % kPictureThreads)},
                            {u"role"_s, m % 2 ? u"Assistant"_s : u"User"_s},
                            {u"text"_s, u"Message number %1 with a few words of text in it."_s.arg(m)},
                            {u"status"_s, u"completed"_s},
                            {u"isImage"_s, picture},
                            {u"createdAt"_s, QVariant::fromValue(Timestamp{1'700'000'000 + m, 0})}};
            if (picture) doc.insert(u"generatedImage"_s, u"http://127.0.0.1:1/v0/b/b/o/p%1.png?alt=media&token=t"_s.arg(m));
            add(Write::set(u"users/me/threads/t%1/chats/c%2"_s.arg(m % kPictureThreads).arg(m), doc));
        }
        flush(batch);
    }
    void flush(QList<Write>& batch) {
        if (!batch.isEmpty()) store.commit(AuthContext::admin(), batch);
        batch.clear();
    }
    static StoreFixture& get() {
        static StoreFixture f;
        return f;
    }
};

// The workspace's live recents: the project's threads, newest first, 20 of them.
void BM_WorkspaceRecents500Of5000(benchmark::State& state) {
    StoreFixture& f = StoreFixture::get();
    const Query q = Query::collection(u"users/me/threads"_s)
                        .where(u"projectId"_s, FilterOp::Equal, u"p1"_s)
                        .orderedBy(u"createdAt"_s, true)
                        .limitedTo(20);
    for (auto _ : state) {
        const auto docs = f.store.runQuery(AuthContext::user(kUser), q);
        if (docs.size() != 20) state.SkipWithError("expected 20 threads");
        benchmark::DoNotOptimize(docs);
    }
}
BENCHMARK(BM_WorkspaceRecents500Of5000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// "My Images": every picture message the user asked for (the page keeps the 20 newest).
void BM_MyImages1000Of20000(benchmark::State& state) {
    StoreFixture& f = StoreFixture::get();
    const Query q = Query::group(u"chats"_s)
                        .where(u"authorId"_s, FilterOp::Equal, kUser)
                        .where(u"isImage"_s, FilterOp::Equal, true);
    for (auto _ : state) {
        const auto docs = f.store.runQuery(AuthContext::user(kUser), q);
        if (docs.size() != kMessages / 20) state.SkipWithError("expected 1,000 pictures");
        benchmark::DoNotOptimize(docs);
    }
}
BENCHMARK(BM_MyImages1000Of20000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
