#include "kit/router/freed_memory.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kit {

namespace {
std::function<void()>& releaser() {
    static std::function<void()> r;
    return r;
}
}  // namespace

void releaseFreedMemory() {
    if (releaser()) {
        releaser()();
        return;
    }
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

void setFreedMemoryReleaser(std::function<void()> r) { releaser() = std::move(r); }

}  // namespace kit
