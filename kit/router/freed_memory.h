// Closing pages frees what they built, but the allocator keeps freed blocks for reuse and seldom hands
// whole pages back to the system, so after a long session (many threads, every settings tab) resident
// memory stays at its peak although little of it is in use. Once navigation has been quiet for a while
// the router asks the allocator to give its free pages back.
#pragma once

#include <functional>

namespace kit {

// First tells every holder of rebuildable memory to drop what nothing shows any more (and empties Qt's
// shared picture cache and this thread's font engines), then asks the
// allocator to return the free memory it holds to the system (glibc's malloc_trim) on a worker thread:
// it walks every heap, which would cost the UI thread a frame or more. Runs on the UI thread.
void releaseFreedMemory();

// Something that keeps memory it can rebuild (decoded pictures): drop() is called on the UI thread by
// releaseFreedMemory. Registered for the holder's lifetime.
class MemoryHolder {
public:
    MemoryHolder();
    virtual ~MemoryHolder();
    MemoryHolder(const MemoryHolder&) = delete;
    MemoryHolder& operator=(const MemoryHolder&) = delete;
    virtual void dropUnused() = 0;
};
// Replaces what releaseFreedMemory does after the holders have dropped (tests watch when it runs); empty
// restores the allocator's trim.
void setFreedMemoryReleaser(std::function<void()> releaser);

// Keeps large blocks (pictures, window-sized buffers) out of the heap for the whole run, so each is
// given back to the system the moment it is freed. Call once at start, before the first window.
void keepLargeBlocksOutOfTheHeap();

}  // namespace kit
