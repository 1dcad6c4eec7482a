// Work of the start that nothing on screen waits for and that waits on the disk (files written with
// fsync): done on a thread of its own, never on the UI thread. The program waits for it before it ends,
// so nothing is left half-written.
#pragma once

#include <functional>
#include <thread>

class BackgroundWork {
public:
    BackgroundWork();
    // Waits for the work started, if it has not ended yet.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Starts `work` on a thread of its own. One piece of work at a time: a second start waits for the
    // first to end.
    void start(std::function<void()> work);
    // Waits until the work started has ended.
    void wait();

private:
    std::thread _thread;
};
