// memory_bench: resident memory (VmRSS) of the application's real root window over the embedded backend.
// One run goes: the first window (the dashboard), then 16 long threads opened one after another and
// every settings tab, then everything closed again (back to the dashboard). Each figure is printed
// beside the bare-window floor: a QMainWindow shown by a fresh process of this same program
// (`memory_bench --bare-window`), so it pays for the same toolkit and platform plugin and nothing else.
#include "bench/bench_main.h"
#include "bench/service_environment.h"
#include "app/providers/firebase_auth_state_source.h"
#include "app/providers/firestore_user_doc_source.h"
#include "app/providers/providers.h"
#include "app/routes/app_router.h"
#include "app/vornix.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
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
#include <QHash>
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

// VmRSS of this process in MiB.
double residentMiB() {
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Bytes the allocator has handed out and not had back, in MiB: what the program still holds, apart from
// what the allocator keeps for reuse.
double heapInUseMiB() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// Runs the event loop for a while (or until done); never sleeps, so pages finish their work.
void settle(const std::function<bool()>& done = {}, int ms = 400) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(done && done())) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The floor: a fresh process of this program showing a bare QMainWindow and reporting its VmRSS.
double bareWindowMiB() {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {u"--bare-window"_s});
    if (!p.waitForFinished(60000)) return 0;
    return p.readAllStandardOutput().trimmed().toDouble();
}

int bareWindow(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1280, 900);
    window.show();
    settle({}, 1000);
    std::printf("%.2f\n", residentMiB());
    return 0;
}

void seedThreads(const QString& uid, docstore::DocumentStore& store) {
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
    const double floor = bareWindowMiB();
    bench::ServiceEnvironment env;
    testsupport::loadResources();
    FirebaseAuthStateSource authState;
    FirestoreUserDocSource userDoc;
    setAuthStateSource(&authState);
    setUserDocSource(&userDoc);
    ServiceConversationGateway::install();
    {
        kit::ProviderContainer container;
        kit::ProviderScope scope(&container);
        const QString uid = test_support::await(AuthService::auth().signInAnonymously()).user->uid;
        seedThreads(uid, env.backend().documentStore());
        authStateProvider();
        test_support::spinUntil([&] { return authStateProvider().value().hasValue(); }, 10000);

        QWidget window;
        window.resize(1280, 900);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new Vornix(&window));
        window.show();
        kit::Router& r = router();
        r.go(u"/app"_s);
        settle({}, 3500);  // past the quiet time after which closed pages' memory is handed back
        (void)window.grab();
        const double first = residentMiB();
        const double firstHeap = heapInUseMiB();
        const auto firstWidgets = window.findChildren<QWidget*>().size();
        if (qEnvironmentVariableIsSet("MEMORY_BENCH_DEBUG")) std::fprintf(stderr, "first widgets %lld\n", (long long)firstWidgets);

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
            state.counters["open_MiB"] = residentMiB();
            r.go(u"/app"_s);
            settle({}, 3500);  // past the quiet time after which closed pages' memory is handed back
            (void)window.grab();
        }
        const double closed = residentMiB();
        const double closedHeap = heapInUseMiB();
        if (qEnvironmentVariableIsSet("MEMORY_BENCH_DEBUG")) {
            std::fprintf(stderr, "closed widgets %lld\n", (long long)window.findChildren<QWidget*>().size());
            QHash<QByteArray, int> kinds;
            for (QObject* o : window.findChildren<QObject*>()) ++kinds[o->metaObject()->className()];
            for (auto it = kinds.begin(); it != kinds.end(); ++it) if (it.value() > 20) std::fprintf(stderr, "  %s %d\n", it.key().constData(), it.value());
        }
        state.counters["first_window_MiB"] = first;
        state.counters["closed_MiB"] = closed;
        state.counters["kept_after_closing_MiB"] = closed - first;
        state.counters["bare_window_MiB"] = floor;
        state.counters["heap_first_MiB"] = firstHeap;
        state.counters["heap_closed_MiB"] = closedHeap;
        if (floor > 0) {
            state.counters["first_vs_bare"] = first / floor;
            state.counters["closed_vs_bare"] = closed / floor;
        }
        std::printf("resident memory (MiB): first window %.1f | after 16 threads and every settings tab %.1f | "
                    "closed again %.1f (kept %+.1f; goal within 5) | bare window %.1f (first %.2fx, closed %.2fx) | "
                    "heap in use: first %.1f, closed %.1f\n",
                    first, state.counters["open_MiB"].value, closed, closed - first, floor,
                    floor > 0 ? first / floor : 0, floor > 0 ? closed / floor : 0, firstHeap, closedHeap);
    }
    setConversationGateway(nullptr);
    setAuthStateSource(nullptr);
    setUserDocSource(nullptr);
}
BENCHMARK(BM_ResidentMemoryAfterLongUse)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bareWindow(argc, argv);
    return bench::runInPrivateHome<QApplication>(argc, argv);
}
