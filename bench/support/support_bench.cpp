// support_bench: the support chat over the embedded backend with a conversation of 500 messages.
//   BM_OpenChat      from making the page to all 500 messages read and the newest ones laid out and
//                    painted (target: under 200 ms); bubbles_made counts the bubbles made for it
//   BM_ScrollUp      the list scrolled to its top: the next older batch made, laid out and painted
//                    (what a step up through the conversation costs; the view stays where it was)
//   BM_NewMessage    one more message written by the backend until it is shown; the counter
//                    bubbles_made says how many bubbles were made for it (target: 1, the rest stay)
#include "bench/bench_main.h"
#include "bench/service_environment.h"
#include "app/pages/settings/support_settings.h"
#include "app/services/auth_service.h"
#include "docstore/document_store.h"
#include "docstore/timestamp.h"
#include "kit/async/clock.h"
#include "tests/app/core/app_test_support.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Environment = bench::ServiceEnvironment;

constexpr int kMessages = 500;

struct Seeded {
    std::unique_ptr<Environment> env;
    QString uid;
    int next = kMessages;
};
Seeded* g_seeded = nullptr;

QVariant at(int i) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000 + i * 60000LL)); }

QVariantMap message(const QString& uid, int i) {
    const bool mine = i % 2 == 0;
    return {{u"text"_s, mine ? u"Question %1: how do I change my **password**?"_s.arg(i)
                             : u"Answer %1. Open **Settings → Privacy**, then *Change password*. A formula: $a^2+b^2$."_s.arg(i)},
            {u"sender"_s, mine ? uid : u"vornix_support"_s},
            {u"createdAt"_s, at(i)}};
}

Seeded& seeded() {
    if (g_seeded) return *g_seeded;
    g_seeded = new Seeded([] {
        Seeded out;
        out.env = std::make_unique<Environment>();
        testsupport::loadResources();
        out.uid = test_support::await(AuthService::auth().signInAnonymously()).user->uid;
        docstore::DocumentStore& store = out.env->backend().documentStore();
        const QString thread = u"users/%1/threads/support"_s.arg(out.uid);
        QList<docstore::Write> writes{docstore::Write::set(thread, {{u"conversationId"_s, u"c1"_s}})};
        writes.append(docstore::Write::set(thread + u"/chats/m0000"_s, {{u"text"_s, u"Accept"_s}, {u"sender"_s, out.uid}, {u"createdAt"_s, at(0)}}));
        for (int i = 1; i < kMessages; ++i) {
            writes.append(docstore::Write::set(thread + u"/chats/m%1"_s.arg(i, 4, 10, QLatin1Char('0')), message(out.uid, i)));
            if (writes.size() == 250) {
                store.commit(docstore::AuthContext::admin(), writes);
                writes.clear();
            }
        }
        store.commit(docstore::AuthContext::admin(), writes);
        return out;
    }());
    return *g_seeded;
}

bool spin(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// All messages read and bubbles made from some message up to the newest.
bool opened(const SupportSettings* page) {
    return page->messages().size() == kMessages && !page->bubbles().isEmpty() &&
           page->firstBubbleIndex() + page->bubbles().size() == kMessages;
}

// The support page in the window, on its chat, shown and read up to the newest message.
SupportSettings* openChat(testsupport::RootView& window) {
    window.resize(1024, 900);
    auto* page = new SupportSettings(&window);
    page->resize(window.size());
    page->showView(SupportSettings::SupportView::chat);
    window.show();
    spin([&] { return opened(page); });
    return page;
}

void BM_OpenChat(benchmark::State& state) {
    seeded();
    std::vector<double> ms;
    double made = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        testsupport::RootView window;
        SupportSettings* page = openChat(window);
        window.grab();  // laid out and painted
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        made += double(page->bubbles().size());
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["bubbles_made"] = made / double(ms.size());
    state.counters["p95_ms"] = bench::percentile(ms, 0.95);
}
BENCHMARK(BM_OpenChat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ScrollUp(benchmark::State& state) {
    seeded();
    std::vector<double> ms;
    for (auto _ : state) {
        testsupport::RootView window;
        SupportSettings* page = openChat(window);
        QScrollBar* bar = page->chatScroll()->verticalScrollBar();
        // The page's own scroll to the end is over.
        spin([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 2000);
        spin([] { return false; }, 50);
        window.grab();
        const qsizetype first = page->firstBubbleIndex();
        QElapsedTimer t;
        t.start();
        bar->setValue(0);
        spin([&] { return page->firstBubbleIndex() < first; });
        window.grab();
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["p95_ms"] = bench::percentile(ms, 0.95);
}
BENCHMARK(BM_ScrollUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_NewMessage(benchmark::State& state) {
    Seeded& s = seeded();
    testsupport::RootView window;
    SupportSettings* page = openChat(window);
    window.grab();
    std::vector<double> ms;
    double made = 0;
    for (auto _ : state) {
        const QList<QWidget*> before = page->bubbles();
        const int i = s.next++;
        const QString path = u"users/%1/threads/support/chats/m%2"_s.arg(s.uid).arg(i, 4, 10, QLatin1Char('0'));
        QElapsedTimer t;
        t.start();
        s.env->backend().documentStore().commit(docstore::AuthContext::admin(), {docstore::Write::set(path, message(s.uid, i))});
        spin([&] { return page->bubbles().size() == before.size() + 1; });
        window.grab();
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        const QList<QWidget*> after = page->bubbles();
        for (QWidget* b : after) made += before.contains(b) ? 0 : 1;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["bubbles_made"] = made / double(ms.size());
    state.counters["p95_ms"] = bench::percentile(ms, 0.95);
}
BENCHMARK(BM_NewMessage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    // The backend goes while the application still stands.
    return bench::runInPrivateHome<QApplication>(argc, argv, [] { delete g_seeded; });
}
