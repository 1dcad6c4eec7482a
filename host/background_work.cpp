#include "host/background_work.h"

#include <pthread.h>

// A plain thread: a QThread sets up an event loop of its own before it runs the work (1-2 ms at a
// start), and this work needs none. Qt adopts the thread if the work uses Qt objects.
BackgroundWork::BackgroundWork() = default;

BackgroundWork::~BackgroundWork() { wait(); }

void BackgroundWork::start(std::function<void()> work) {
    wait();
    _thread = std::thread([work = std::move(work)] {
        pthread_setname_np(pthread_self(), "vornix-backgrnd");  // at most 15 characters
        work();
    });
}

void BackgroundWork::wait() {
    if (_thread.joinable()) _thread.join();
}
