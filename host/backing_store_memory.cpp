#include "host/backing_store_memory.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace backing_store_memory {

bool mapInFirstFrame(QWidget* window) {
    if (!window || !window->isWindow()) return false;
    window->winId();  // the native window, and with it the backing store, which is otherwise made at show()
    QBackingStore* store = window->backingStore();
    if (!store) return false;
    // The size the first frame asks for: a store already of that size is not made again then.
    store->resize(window->size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    const auto* picture = static_cast<const QImage*>(device);
    if (picture->isNull()) return false;
    // Whole pages only: the bytes of a page shared with the heap around the picture stay as they are.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = std::uintptr_t(picture->constBits());
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t end = (begin + std::uintptr_t(picture->sizeInBytes())) & ~(page - 1);
    if (end <= first) return false;
    // Maps the pages in writable, as the first write would, without changing a byte.
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
}

}  // namespace backing_store_memory
