#include "host/backing_store_memory.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWindow>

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

namespace {
// Watches the window for its first expose, maps the picture in as it arrives, and goes.
class AtFirstExpose : public QObject {
public:
    AtFirstExpose(QWidget* window, QWindow* handle) : QObject(handle), _window(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            if (_window) mapInFirstFrame(_window);
            deleteLater();
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    QPointer<QWidget> _window;
};
}  // namespace

void mapInFirstFrameAtItsExpose(QWidget* window) {
    if (!window || !window->isWindow()) return;
    QWindow* handle = window->windowHandle();
    if (!handle) {
        window->winId();
        handle = window->windowHandle();
    }
    if (handle) handle->installEventFilter(new AtFirstExpose(window, handle));
}

}  // namespace backing_store_memory
