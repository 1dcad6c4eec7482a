// The project workspace and the studio over the embedded backend, offscreen at 1280 × 800, for a user
// with 5,000 threads (500 in the project), a project with 100 context files and 20,000 messages of
// which 1,000 are pictures:
//   BM_WorkspaceOpenToPainted   from the route push to the complete paint (20 recents, 100 files)
//   BM_WorkspaceFileChange      one file added or removed: from the store's commit to the list repainted
//                               (commit_ms: the store's write alone)
//   BM_MyImagesService          ImageService::getMyImages over the database channel (the 20 newest)
//   BM_StudioOpenToPainted      from the route push to both rows painted (pictures still loading)
#include "bench/bench_main.h"
#include "app/pages/images/dashboard_image.h"
#include "app/pages/projects/project_details_page.h"
#include "app/services/auth_service.h"
#include "app/services/image_service.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kThreads = 5000;
constexpr int kMessages = 20000;
constexpr int kFiles = 100;

QVariant at(qint64 ms) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(ms)); }

QVariantMap fileEntry(int i) {
    return {{u"name"_s, u"notes %1.pdf"_s.arg(i)},
            {u"size"_s, qint64(1000 + i)},
            {u"format"_s, u"pdf"_s},
            {u"url"_s, u"http://127.0.0.1:1/v0/b/b/o/f%1.pdf?alt=media&token=t"_s.arg(i)},
            {u"uploadedAt"_s, u"2026-04-13T10:00:00.000"_s}};
}

struct Environment : dashboard_test::DashboardBackendFixture {
    Environment() { SetUp(); }
    ~Environment() override { TearDown(); }
    void TestBody() override {}
    using DashboardBackendFixture::backend;
    using DashboardBackendFixture::open;
    using DashboardBackendFixture::router;
    using DashboardBackendFixture::window;

    QString uid;
    QVariantList files;

    void seed() {
        uid = signInMember(u"bench@vornix.test"_s, u"Bench"_s);
        docstore::DocumentStore& store = backend().documentStore();
        const auto admin = docstore::AuthContext::admin();
        QList<docstore::Write> writes;
        const auto flush = [&] {
            if (!writes.isEmpty()) store.commit(admin, writes);
            writes.clear();
        };
        const auto add = [&](docstore::Write w) {
            writes.append(std::move(w));
            if (writes.size() == docstore::DocumentStore::kMaxWritesPerBatch) flush();
        };
        for (int i = 0; i < kFiles; ++i) files.append(fileEntry(i));
        add(docstore::Write::set(u"users/%1/projects/p1"_s.arg(uid),
                                 {{u"userId"_s, uid}, {u"title"_s, u"Launch"_s}, {u"description"_s, u"The launch plan"_s},
                                  {u"goals"_s, u"Ship it"_s}, {u"instructions"_s, u"Be brief."_s}, {u"memory"_s, u"Likes tables."_s},
                                  {u"isShared"_s, false}, {u"contextFiles"_s, files}, {u"createdAt"_s, at(1700000000000)},
                                  {u"updatedAt"_s, at(1700000000000)}}));
        for (int t = 0; t < kThreads; ++t) {
            QVariantMap doc{{u"id"_s, u"t%1"_s.arg(t)}, {u"userId"_s, uid}, {u"title"_s, u"Conversation %1"_s.arg(t)},
                            {u"firstPrompt"_s, u"Question %1"_s.arg(t)}, {u"members"_s, QVariantList{uid}},
                            {u"isGroup"_s, false}, {u"isIncognito"_s, false}, {u"isPinned"_s, false},
                            {u"createdAt"_s, at(1700000000000 + t * 1000LL)}, {u"updatedAt"_s, at(1700000000000 + t * 1000LL)}};
            if (t % 10 == 0) doc.insert(u"projectId"_s, u"p1"_s);
            add(docstore::Write::set(u"users/%1/threads/t%2"_s.arg(uid).arg(t), doc));
        }
        for (int m = 0; m < kMessages; ++m) {
            const bool picture = m % 20 == 0;
            const QString thread = u"t%1"_s.arg(m % 200);
            QVariantMap doc{{u"id"_s, u"c%1"_s.arg(m)}, {u"chatId"_s, u"c%1"_s.arg(m)}, {u"threadId"_s, thread},
                            {u"authorId"_s, uid}, {u"role"_s, m % 2 ? u"Assistant"_s : u"User"_s},
                            {u"sender"_s, uid}, {u"text"_s, u"Message %1"_s.arg(m)}, {u"status"_s, u"completed"_s},
                            {u"isImage"_s, picture}, {u"isVideo"_s, false}, {u"createdAt"_s, at(1700000000000 + m * 1000LL)}};
            // Pictures that never arrive: the cards keep their grey placeholders.
            if (picture) doc.insert(u"generatedImage"_s, u"http://127.0.0.1:1/v0/b/b/o/p%1.png?alt=media&token=t"_s.arg(m));
            add(docstore::Write::set(u"users/%1/threads/%2/chats/c%3"_s.arg(uid, thread).arg(m), doc));
        }
        flush();
    }

    void openAt(const QString& location) {
        window.reset();
        router.reset();
        std::vector<kit::RouteNode> routes;
        routes.push_back(kit::RouteNode::route(u"/app/projects/:id"_s,
                                               [](const kit::RouteState& s) { return new ProjectDetailsPage(s.pathParameter(u"id"_s)); },
                                               kit::PageKind::Plain)
                             .named(u"project"_s));
        routes.push_back(kit::RouteNode::route(u"/app/images"_s, [](const kit::RouteState&) { return new DashboardImage; },
                                               kit::PageKind::Plain)
                             .named(u"images"_s));
        open(std::move(routes), location, QSize(1280, 800));
    }
    template <typename P>
    P* top() {
        return router ? qobject_cast<P*>(router->rootNavigator()->topPage()) : nullptr;
    }
};

Environment* g_env = nullptr;

Environment& env() {
    if (!g_env) {
        g_env = new Environment;
        g_env->seed();
    }
    return *g_env;
}

// Runs the event loop until done (at most ms); never sleeps, so the time measured is the work.
bool spin(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void BM_WorkspaceOpenToPainted(benchmark::State& state) {
    Environment& e = env();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        e.openAt(u"/app/projects/p1"_s);
        ProjectDetailsPage* page = nullptr;
        const bool ready = spin([&] {
            page = e.top<ProjectDetailsPage>();
            return page && page->state() == ProjectDetailsPage::State::Workspace && page->recentRows().size() == 20 &&
                   page->contextRows().size() == kFiles;
        });
        if (!ready) {
            state.SkipWithError("the workspace did not fill");
            break;
        }
        e.window->grab();   // the complete paint
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["recents"] = double(page->recentRows().size());
        state.counters["files"] = double(page->contextRows().size());
    }
}
BENCHMARK(BM_WorkspaceOpenToPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WorkspaceFileChange(benchmark::State& state) {
    Environment& e = env();
    e.openAt(u"/app/projects/p1"_s);
    ProjectDetailsPage* page = nullptr;
    if (!spin([&] { return (page = e.top<ProjectDetailsPage>()) && page->contextRows().size() == kFiles; })) {
        state.SkipWithError("the workspace did not fill");
        return;
    }
    docstore::DocumentStore& store = e.backend().documentStore();
    const QString path = u"users/%1/projects/p1"_s.arg(e.uid);
    QVariantList files = e.files;
    int n = 0;
    double commitMs = 0;
    for (auto _ : state) {
        // Alternately one file more and that file removed again.
        const bool adding = n++ % 2 == 0;
        if (adding) files.append(fileEntry(kFiles));
        else files.removeLast();
        const int expected = int(files.size());
        QElapsedTimer t;
        t.start();
        store.commit(docstore::AuthContext::admin(), {docstore::Write::update(path, {{u"contextFiles"_s, files}})});
        commitMs += double(t.nsecsElapsed()) / 1e6;
        if (!spin([&] { return page->contextRows().size() == expected; })) {
            state.SkipWithError("the change did not arrive");
            break;
        }
        page->repaint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    // The store's own write (SQLite, listeners) within the figure: the rest is the bridge and the page.
    state.counters["commit_ms"] = n ? commitMs / n : 0;
}
BENCHMARK(BM_WorkspaceFileChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_MyImagesService(benchmark::State& state) {
    env();
    for (auto _ : state) {
        const QList<Chat> images = test_support::await(ImageService::getMyImages());
        if (images.size() != 20) state.SkipWithError("expected the 20 newest pictures");
        benchmark::DoNotOptimize(images.size());
    }
}
BENCHMARK(BM_MyImagesService)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StudioOpenToPainted(benchmark::State& state) {
    Environment& e = env();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        e.openAt(u"/app/images"_s);
        DashboardImage* studio = nullptr;
        const bool ready = spin([&] {
            studio = e.top<DashboardImage>();
            return studio && studio->imageList().size() == 20 && !studio->styleList().isEmpty();
        });
        if (!ready) {
            state.SkipWithError("the studio did not fill");
            break;
        }
        e.window->grab();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_StudioOpenToPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // The backend goes while the application still stands.
    return bench::runInPrivateHome<QApplication>(argc, argv, [] { delete g_env; });
}
