// The project workspace and the studio over the embedded backend, offscreen at 1280 × 800, for a user
// with 5,000 threads (500 in the project), a project with 100 context files and 20,000 messages of
// which 1,000 are pictures:
//   BM_WorkspaceOpenToPainted   from the route push to the complete paint (20 recents, 100 files)
//   BM_WorkspaceFileChange      one file added or removed: from the store's commit to the list repainted
//                               (commit_ms: the store's write alone)
//   BM_MyImagesService          ImageService::getMyImages over the database channel (the 20 newest)
//   BM_StudioOpenToPainted      from the route push to both rows painted (pictures still loading)
//   BM_StudioRowsScrollFrames   both studio rows with 1,000 pictures each (1024 × 1024 PNGs on this
//                               device), flung by the touchpad, left to rest and moved by the arrows
//   BM_StudioRowRepaint         one repaint of a studio row of 1,000 pictures, those on screen loaded
//   BM_ProjectsScrollFrames     the projects page with 500 projects scrolled down and back
// The two scrolling figures are per frame of 16 ms (see runFrames).
#include "bench/bench_main.h"
#include "app/pages/images/dashboard_image.h"
#include "app/pages/images/card_row.h"
#include "app/pages/projects/project_details_page.h"
#include "app/pages/projects/project_grid.h"
#include "app/pages/projects/projects_page.h"
#include "app/services/auth_service.h"
#include "app/services/image_service.h"
#include "kit/widgets/cached_network_image.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "tests/app/pages/dashboard/dashboard_backend_fixture.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kThreads = 5000;
constexpr int kMessages = 20000;
constexpr int kFiles = 100;
constexpr int kProjects = 500;
constexpr int kRowPictures = 1000;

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
    using DashboardBackendFixture::clock;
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
        for (int p = 2; p <= kProjects; ++p) {
            add(docstore::Write::set(u"users/%1/projects/p%2"_s.arg(uid).arg(p),
                                     {{u"userId"_s, uid}, {u"title"_s, u"Project %1 about %2"_s.arg(p).arg(p % 7 ? u"gardens"_s : u"apples"_s)},
                                      {u"description"_s, u"Notes, drafts and plans number %1"_s.arg(p)}, {u"goals"_s, u""_s},
                                      {u"instructions"_s, u""_s}, {u"memory"_s, u""_s}, {u"isShared"_s, p % 5 == 0},
                                      {u"contextFiles"_s, QVariantList{}}, {u"createdAt"_s, at(1700000000000 + p * 1000LL)},
                                      {u"updatedAt"_s, at(1700000000000 + p * 1000LL)}}));
        }
        flush();
    }

    void closeWindow() {
        window.reset();
        router.reset();
    }
    void openAt(const QString& location, QSize size = QSize(1280, 800)) {
        closeWindow();
        std::vector<kit::RouteNode> routes;
        routes.push_back(kit::RouteNode::route(u"/app/projects/:id"_s,
                                               [](const kit::RouteState& s) { return new ProjectDetailsPage(s.pathParameter(u"id"_s)); },
                                               kit::PageKind::Plain)
                             .named(u"project"_s));
        routes.push_back(kit::RouteNode::route(u"/app/images"_s, [](const kit::RouteState&) { return new DashboardImage; },
                                               kit::PageKind::Plain)
                             .named(u"images"_s));
        routes.push_back(kit::RouteNode::route(u"/app/projects"_s, [](const kit::RouteState&) { return new ProjectsPage; },
                                               kit::PageKind::Plain)
                             .named(u"projects"_s));
        open(std::move(routes), location, size);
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

// One change of the project's files: the store's commit, until the page has its rows, the repaint.
// Out of line, so that a profiler can be told to look at it alone.
struct FileChangeTimes {
    double commitMs = 0;
    double arrivedMs = 0;
    double totalMs = 0;
};
[[gnu::noinline]] std::optional<FileChangeTimes> changeFiles(docstore::DocumentStore& store, const QString& path,
                                                             const QVariantList& files, ProjectDetailsPage* page) {
    FileChangeTimes times;
    QElapsedTimer t;
    t.start();
    store.commit(docstore::AuthContext::admin(), {docstore::Write::update(path, {{u"contextFiles"_s, files}})});
    times.commitMs = double(t.nsecsElapsed()) / 1e6;
    if (!spin([&] { return page->contextRows().size() == files.size(); })) return std::nullopt;
    times.arrivedMs = double(t.nsecsElapsed()) / 1e6;
    page->repaint();
    times.totalMs = double(t.nsecsElapsed()) / 1e6;
    return times;
}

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
    double commitMs = 0, arrivedMs = 0;
    for (auto _ : state) {
        // Alternately one file more and that file removed again.
        const bool adding = n++ % 2 == 0;
        if (adding) files.append(fileEntry(kFiles));
        else files.removeLast();
        const std::optional<FileChangeTimes> times = changeFiles(store, path, files, page);
        if (!times) {
            state.SkipWithError("the change did not arrive");
            break;
        }
        commitMs += times->commitMs;
        arrivedMs += times->arrivedMs;
        state.SetIterationTime(times->totalMs / 1e3);
    }
    // Within the figure: the store's own write (SQLite, listeners), then until the page has its rows
    // (the bridge and the page); the rest is the repaint.
    state.counters["commit_ms"] = n ? commitMs / n : 0;
    state.counters["arrived_ms"] = n ? arrivedMs / n : 0;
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

// From the route push to both rows painted; out of line, so that a profiler can be told to look at it alone.
[[gnu::noinline]] bool openStudio(Environment& e) {
    e.openAt(u"/app/images"_s);
    DashboardImage* studio = nullptr;
    const bool ready = spin([&] {
        studio = e.top<DashboardImage>();
        return studio && studio->imageList().size() == 20 && !studio->styleList().isEmpty();
    });
    if (ready) e.window->grab();
    return ready;
}

void BM_StudioOpenToPainted(benchmark::State& state) {
    Environment& e = env();
    for (auto _ : state) {
        // The window of the run before goes first: taking it down is not the studio's paint.
        e.closeWindow();
        QElapsedTimer t;
        t.start();
        if (!openStudio(e)) {
            state.SkipWithError("the studio did not fill");
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_StudioOpenToPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The UI thread's CPU time so far, in ms.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs frames of 16 ms. In each the UI thread applies step(i), handles every event that has come due
// (decoded pictures, timers, animations, deferred deletions) and repaints the window: that is the
// frame's work. The rest of the frame it sleeps, while the workers decode; the app's clock (a manual
// one here) moves on by the frame, so that animations and quiet periods run as they would. The counters, named after
// the phase: the frames' maximum and 99th percentile, wall and UI-thread CPU, and the frames over 16 ms.
void runFrames(benchmark::State& state, const std::string& phase, Environment& e, int frames,
               const std::function<void(int)>& step) {
    QWidget* window = e.window.get();
    std::vector<double> wall, cpu;
    wall.reserve(size_t(frames));
    cpu.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        step(i);
        e.clock.advance(16);   // runs the animation frames and timers that came due
        QCoreApplication::processEvents();
        window->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        wall.push_back(ms);
        cpu.push_back(threadCpuMs() - cpu0);
        if (ms < 16) QThread::usleep((unsigned long)((16 - ms) * 1000));
    }
    state.counters[phase + "_max_ms"] = *std::max_element(wall.begin(), wall.end());
    state.counters[phase + "_p99_ms"] = bench::percentile(wall, 0.99);
    state.counters[phase + "_over16"] = double(std::count_if(wall.begin(), wall.end(), [](double v) { return v > 16; }));
    state.counters[phase + "_cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters[phase + "_cpu_p99_ms"] = bench::percentile(cpu, 0.99);
}

// A 1024 × 1024 PNG as a picture model answers with: a gradient under noise, so that decoding it costs
// what a real one does.
QImage generatedPicture(int seed) {
    QImage image(1024, 1024, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed + 1));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 4 + seed * 40) & 255, (y / 4) & 255, int(random.bounded(256)) / 4 + 96);
    }
    return image;
}

// 1,000 pictures per row, as distinct paths on this device (links to ten real files), so that every
// card decodes its own.
QList<CardRow::Item> rowPictures(const QString& folder, const QString& prefix, bool labels) {
    static QTemporaryDir* originals = [] {
        auto* dir = new QTemporaryDir;
        for (int i = 0; i < 10; ++i) generatedPicture(i).save(dir->filePath(u"picture%1.png"_s.arg(i)), "PNG");
        return dir;
    }();
    QList<CardRow::Item> items;
    for (int i = 0; i < kRowPictures; ++i) {
        const QString path = u"%1/%2-%3.png"_s.arg(folder, prefix).arg(i);
        QFile::link(originals->filePath(u"picture%1.png"_s.arg(i % 10)), path);
        items.append({path, labels ? u"Style %1"_s.arg(i) : QString()});
    }
    return items;
}

void wheel(QWidget* target, int pixels, bool horizontal) {
    const QPoint delta = horizontal ? QPoint(-pixels, 0) : QPoint(0, -pixels);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), delta, delta, Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(target, &event);
}

void BM_StudioRowsScrollFrames(benchmark::State& state) {
    Environment& e = env();
    QTemporaryDir links;
    const QList<CardRow::Item> styles = rowPictures(links.path(), u"style"_s, true);
    const QList<CardRow::Item> mine = rowPictures(links.path(), u"mine"_s, false);
    for (auto _ : state) {
        // Tall enough that both rows are on screen.
        e.openAt(u"/app/images"_s, QSize(1280, 1000));
        DashboardImage* studio = nullptr;
        if (!spin([&] { return (studio = e.top<DashboardImage>()) && !studio->imageList().isEmpty() && !studio->styleList().isEmpty(); })) {
            state.SkipWithError("the studio did not fill");
            break;
        }
        studio->styles()->setItems(styles);
        studio->myImages()->setItems(mine);
        QWidget* window = e.window.get();
        QCoreApplication::processEvents();
        const int rowsBottom = studio->myImages()->mapTo(window, QPoint(0, studio->myImages()->height())).y();
        if (!studio->myImages()->isVisible() || rowsBottom > window->height()) {
            state.SkipWithError("the pictures' row is not on screen");
            break;
        }
        // The touchpad flings each row along (120 px a frame) and lets it come to rest; then the arrows
        // move the pictures' row on, a press every 25 frames.
        runFrames(state, "fling", e, 480, [&](int i) {
            if (i < 200) wheel(studio->styles(), 120, true);
            else if (i >= 240 && i < 440) wheel(studio->myImages(), 120, true);
        });
        const double before = studio->myImages()->offset();
        runFrames(state, "arrows", e, 250, [&](int i) {
            if (i % 25 == 0) studio->myImages()->pressArrow(true);
        });
        state.counters["arrows_moved_px"] = studio->myImages()->offset() - before;
        state.counters["cards"] = double(studio->styles()->shownIndexes().size() + studio->myImages()->shownIndexes().size());
    }
}
BENCHMARK(BM_StudioRowsScrollFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// One repaint of a studio row whose pictures are all there: the drawing a scrolling frame repeats
// for every card on screen. Kept apart so that a profiler can count it alone
// (valgrind --tool=callgrind --toggle-collect='*repaintRow*').
[[gnu::noinline]] void repaintRow(QWidget* row) { row->repaint(); }

void BM_StudioRowRepaint(benchmark::State& state) {
    QTemporaryDir links;
    const QList<CardRow::Item> styles = rowPictures(links.path(), u"paint"_s, true);
    QWidget window;
    window.resize(1280, 240);
    auto* row = new CardRow(u"Styles"_s, 14, &window);
    row->setGeometry(0, 0, 1280, 240);
    row->setItems(styles);
    window.show();
    QCoreApplication::processEvents();
    const auto ready = [&] {
        const auto pictures = row->findChildren<kit::CachedNetworkImage*>(u"rowPicture"_s);
        for (auto* p : pictures)
            if (p->isVisible() && p->state() != kit::CachedNetworkImage::State::Ready) return false;
        return !pictures.isEmpty();
    };
    if (!spin(ready)) {
        state.SkipWithError("the row's pictures did not load");
        return;
    }
    repaintRow(row);   // the first paint prepares what later ones reuse
    for (auto _ : state) repaintRow(row);
    state.counters["cards"] = double(row->shownIndexes().size());
}
BENCHMARK(BM_StudioRowRepaint)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_ProjectsScrollFrames(benchmark::State& state) {
    Environment& e = env();
    for (auto _ : state) {
        e.openAt(u"/app/projects"_s);
        ProjectsPage* page = nullptr;
        if (!spin([&] { return (page = e.top<ProjectsPage>()) && page->grid()->projects().size() == kProjects; })) {
            state.SkipWithError("the projects page did not fill");
            break;
        }
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        QWidget* viewport = page->scrollArea()->viewport();
        // Down with the wheel (a notch a frame), a pause; then the bar dragged back to the top in a second.
        runFrames(state, "wheel", e, 280, [&](int i) {
            if (i < 250) wheel(viewport, 120, false);
        });
        const int from = bar->value();
        runFrames(state, "drag", e, 60, [&](int i) { bar->setValue(from - from * (i + 1) / 60); });
        state.counters["cards"] = double(page->grid()->cards().size());
    }
}
BENCHMARK(BM_ProjectsScrollFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // The backend goes while the application still stands.
    return bench::runInPrivateHome<QApplication>(argc, argv, [] { delete g_env; });
}
