// A pool of one thread that the test keeps busy until it lets go (at the latest when it goes), so that
// whatever is queued on it waits: the test decides whether work prepared ahead is ready or not.
#pragma once

#include <QSemaphore>
#include <QThreadPool>

class HeldPool {
public:
    HeldPool() {
        pool.setMaxThreadCount(1);
        pool.start([this] { _release.acquire(); });
    }
    ~HeldPool() {
        letGo();
        pool.waitForDone();
    }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void letGo() {
        if (!_let) _release.release();
        _let = true;
    }

    QThreadPool pool;

private:
    QSemaphore _release;
    bool _let = false;
};
