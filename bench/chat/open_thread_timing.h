// What the thread-opening benchmarks share: waiting on the event loop without idling, and one timed
// opening of thread "t1" of the signed-in user, from creating the page to its first painted frame with
// the newest page of messages laid out.
#pragma once

#include "pages/chat/chat_message_list.h"
#include "pages/chat/thread_details.h"
#include "pages/chat/thread_details_state.h"
#include "tests/app/core/app_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <functional>

namespace bench_chat {

// Runs the event loop until done (at most ms); never sleeps, so the time measured is the work.
inline bool spin(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

inline void timeOpeningThread(benchmark::State& state) {
    testsupport::RootView root(QSize(1000, 800));
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    QElapsedTimer t;
    t.start();
    ThreadRouteArgs args;
    args.threadId = QStringLiteral("t1");
    auto* page = new ThreadDetails(args, &root);
    layout->addWidget(page);
    root.show();
    spin([&] { return page->state()->documents().size() == ThreadDetails::kPageSize; });
    page->list()->reload();
    const QPixmap frame = root.grab();  // the first paint
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    benchmark::DoNotOptimize(frame);
    state.counters["widgets"] = page->list()->widgetCount();
}

}  // namespace bench_chat
