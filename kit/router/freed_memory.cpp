#include "kit/router/freed_memory.h"

#include <QPixmapCache>
#include <QThreadPool>

#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace kit {

namespace {
std::function<void()>& releaser() {
    static std::function<void()> r;
    return r;
}
std::vector<MemoryHolder*>& holders() {
    static std::vector<MemoryHolder*> h;
    return h;
}
// Qt keeps every font engine this thread made (each with the glyphs it drew, its own copies of the
// font's shaping tables and the font file mapped) until together they cost some megabytes, so the
// faces and sizes only closed pages used (italic and code in answers, emoji for flags) stay for the
// whole run. Qt's clean-up of a thread's font cache (what it runs when a thread ends) lets them go:
// every font finds its engine again at its next use, and engines that text still laid out holds stay
// until it lets go. It is not public API, so it is looked up at run time and skipped when absent.
void releaseFontEngines() {
#if defined(Q_OS_UNIX)
    using Cleanup = void (*)();
    static const auto cleanup = reinterpret_cast<Cleanup>(dlsym(RTLD_DEFAULT, "_ZN10QFontCache7cleanupEv"));
    if (cleanup) cleanup();
#endif
}

}  // namespace

MemoryHolder::MemoryHolder() { holders().push_back(this); }
MemoryHolder::~MemoryHolder() { std::erase(holders(), this); }

void releaseFreedMemory() {
    for (MemoryHolder* holder : std::vector<MemoryHolder*>(holders())) holder->dropUnused();
    // Qt's shared picture cache: a widget with a graphics effect (shadow, fade) leaves its last drawn
    // picture there until it is destroyed, never to read it back, and styles their drawn pieces; all of
    // it is drawn again when needed.
    QPixmapCache::clear();
    releaseFontEngines();
    if (releaser()) {
        releaser()();
        return;
    }
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

void keepLargeBlocksOutOfTheHeap() {
#if defined(__GLIBC__)
    // glibc raises its threshold for mapping a block apart each time such a block is freed (up to
    // 32 MiB); after the first picture or window buffer is freed, every later one of that size lands
    // in the heap and its pages stay resident after it is freed. A fixed threshold (glibc's own
    // starting value) turns that adjustment off.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void setFreedMemoryReleaser(std::function<void()> r) { releaser() = std::move(r); }

}  // namespace kit
