#include "host/background_work.h"

#include <QThread>

BackgroundWork::BackgroundWork() = default;

BackgroundWork::~BackgroundWork() { wait(); }

void BackgroundWork::start(std::function<void()> work) {
    wait();
    _thread.reset(QThread::create(std::move(work)));
    _thread->setObjectName(QStringLiteral("vornix-background"));
    _thread->start();
}

void BackgroundWork::wait() {
    if (_thread) _thread->wait();
}
