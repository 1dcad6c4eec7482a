// memory_bench: resident memory (VmRSS) of the application's real root window over the embedded backend.
// One run goes: the first window (the dashboard), then 16 long threads opened one after another and
// every settings tab, then everything closed again (back to the dashboard). Each figure is printed
// beside the bare-window floor: a QMainWindow shown by a fresh process of this same program
// (`memory_bench --bare-window`), so it pays for the same toolkit and platform plugin and nothing else.
#include "bench/bench_main.h"
#include "bench/service_environment.h"
#include "bench/signed_in_app.h"
#include "app/providers/firebase_auth_state_source.h"
#include "app/providers/firestore_user_doc_source.h"
#include "app/providers/providers.h"
#include "app/routes/app_router.h"
#include "app/vornix.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "kit/router/freed_memory.h"
#include "kit/router/router.h"
#include "kit/state/provider_container.h"
#include "pages/chat/service_conversation_gateway.h"
#include "pages/chat/thread_details.h"
#include "pages/chat/thread_details_state.h"
#include "services/auth_service.h"
#include "tests/app/core/app_test_support.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr int kThreads = 16;
constexpr int kMessagesPerThread = 400;
const char* const kSettingsTabs[] = {"general", "account", "ai-preference", "language", "privacy", "support", "feedback"};

// A field of /proc/self/status in MiB: VmRSS (all resident memory), RssAnon (the program's own: heaps,
// pictures) or RssFile (pages of mapped files: the code run so far, fonts, a mapped database).
double statusMiB(const QByteArray& field = "VmRSS:") {
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Bytes the allocator's main heap has handed out and not had back, in MiB: what the program still holds, apart from
// what the allocator keeps for reuse.
double heapInUseMiB() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

struct Sample {
    double rss = 0, anon = 0, file = 0, heap = 0;
    double storeCache = 0;  // of the heap in use: the document store's page cache
};
Sample sample() { return {statusMiB("VmRSS:"), statusMiB("RssAnon:"), statusMiB("RssFile:"), heapInUseMiB()}; }

// The set-up's recorder of the App's calls, which the program does not have: what it logs is let go of
// as the bench goes, so that the figures are the program's own.
app_test::WireTap* callLog = nullptr;

// Runs the event loop for a while (or until done); never sleeps, so pages finish their work.
void settle(const std::function<bool()>& done = {}, int ms = 400) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (callLog && !callLog->calls.isEmpty()) callLog->calls = {};
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The floor: a fresh process of this program showing a bare QMainWindow and reporting its figures.
Sample bareWindow() {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {u"--bare-window"_s});
    if (!p.waitForFinished(60000)) return {};
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    return {f.value(0).toDouble(), f.value(1).toDouble(), f.value(2).toDouble(), f.value(3).toDouble()};
}

int runBareWindow(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1280, 900);
    window.show();
    settle({}, 1000);
    const Sample s = sample();
    std::printf("%.2f %.2f %.2f %.2f\n", s.rss, s.anon, s.file, s.heap);
    return 0;
}

// Written through a connection of its own, as if the threads had been stored in an earlier run: the
// program's connection then holds in its page cache only what the program itself reads.
void seedThreads(const QString& uid, const QString& storeFile) {
    docstore::DocumentStore store;
    store.open(storeFile);
    const auto admin = docstore::AuthContext::admin();
    for (int t = 0; t < kThreads; ++t) {
        const QString id = u"t%1"_s.arg(t);
        store.commit(admin, {docstore::Write::set(u"users/%1/threads/%2"_s.arg(uid, id),
                                                  {{u"id"_s, id}, {u"userId"_s, uid}, {u"title"_s, u"Long %1"_s.arg(t)},
                                                   {u"members"_s, QVariantList{uid}}})});
        QList<docstore::Write> writes;
        for (int i = 0; i < kMessagesPerThread; ++i) {
            const bool mine = i % 2 == 0;
            writes.append(docstore::Write::set(
                u"users/%1/threads/%2/chats/m%3"_s.arg(uid, id).arg(i, 4, 10, QChar(u'0')),
                {{u"text"_s, mine ? u"Question %1 about the thread %2"_s.arg(i).arg(t)
                                  : u"An answer with **bold** words, a list:\n\n- one\n- two\n\nand `code` %1, long enough "
                                    u"to wrap over a few lines of the conversation column."_s.arg(i)},
                 {u"sender"_s, mine ? uid : u"Vornix"_s},
                 {u"threadId"_s, id},
                 {u"status"_s, u"completed"_s},
                 {u"createdAt"_s,
                  QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000 + t * 10000000 + i * 1000))}}));
        }
        store.commit(admin, writes);
    }
}

void BM_ResidentMemoryAfterLongUse(benchmark::State& state) {
    const Sample bare = bareWindow();
    bench::ServiceEnvironment env;
    callLog = &env.tap();
    {
        bench::SignedInApp app;
        seedThreads(app.uid, env.backend().paths().data(u"docstore.sqlite"_s));
        bench::SignedInApp::awaitAuthState();

        QWidget window;
        bench::showAppWindow(window);
        kit::Router& r = router();
        r.go(u"/app"_s);
        settle({}, 3500);  // past the quiet time after which closed pages' memory is handed back
        (void)window.grab();
        docstore::DocumentStore& store = env.backend().documentStore();
        const auto withStore = [&store](Sample s) {
            s.storeCache = double(store.cachedPageBytes()) / (1024.0 * 1024.0);
            return s;
        };
        const Sample first = withStore(sample());

        Sample open;
        for (auto _ : state) {
            for (int t = 0; t < kThreads; ++t) {
                r.push(u"/app/threads/t%1"_s.arg(t));
                settle([&] {
                    const auto pages = window.findChildren<ThreadDetails*>();
                    for (ThreadDetails* p : pages)
                        if (p->isVisible() && p->state()->documents().size() >= ThreadDetails::kPageSize) return true;
                    return false;
                }, 10000);
                (void)window.grab();
                r.pop();
                settle({}, 300);
            }
            for (const char* tab : kSettingsTabs) {
                r.go(u"/app/settings/"_s + QString::fromLatin1(tab));
                settle({}, 600);
                (void)window.grab();
            }
            open = withStore(sample());
            r.go(u"/app"_s);
            settle({}, 3500);  // past the quiet time after which closed pages' memory is handed back
            (void)window.grab();
        }
        const Sample closed = withStore(sample());
        const struct {
            const char* name;
            const Sample& at;
        } rows[] = {{"first window", first}, {"16 threads + every settings tab open", open}, {"closed again", closed}};
        std::printf("resident memory, MiB (bare window: VmRSS %.1f, RssAnon %.1f, RssFile %.1f)\n", bare.rss, bare.anon,
                    bare.file);
        for (const auto& row : rows)
            std::printf("  %-38s VmRSS %6.1f (%.2fx bare)  RssAnon %6.1f  RssFile %6.1f  heap in use %5.1f "
                        "(store's page cache %.1f)\n",
                        row.name, row.at.rss, bare.rss > 0 ? row.at.rss / bare.rss : 0, row.at.anon, row.at.file, row.at.heap,
                        row.at.storeCache);
        std::printf("  kept after closing: VmRSS %+.1f, RssAnon %+.1f, heap in use %+.1f (goal: within 5)\n",
                    closed.rss - first.rss, closed.anon - first.anon, closed.heap - first.heap);
        state.counters["first_MiB"] = first.rss;
        state.counters["open_MiB"] = open.rss;
        state.counters["closed_MiB"] = closed.rss;
        state.counters["kept_MiB"] = closed.rss - first.rss;
        state.counters["kept_anon_MiB"] = closed.anon - first.anon;
        state.counters["bare_MiB"] = bare.rss;
    }
    callLog = nullptr;
}
BENCHMARK(BM_ResidentMemoryAfterLongUse)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    kit::keepLargeBlocksOutOfTheHeap();  // as the program does before its first window
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return runBareWindow(argc, argv);
    return bench::runInPrivateHome<QApplication>(argc, argv);
}
