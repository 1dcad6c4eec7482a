// The memory a window's first frame is drawn into, mapped in before that frame is drawn. The first frame
// fills the window's whole picture (3.5 MB at the starting size). Left to itself, the kernel maps that
// memory in page by page as it is first written, one fault per 4 KiB page, and on a virtual machine
// each fault costs about 10 microseconds: some 10 ms of the first frame. Asked to map it all at once,
// it takes under a millisecond.
#pragma once

class QWidget;

namespace backing_store_memory {

// Creates the native window of the top-level `window` and its backing store at the window's size, and
// maps the store's picture in. False where there is nothing to map in ahead: the platform, or Qt's
// high-DPI scaling, hands the picture out only when a frame begins, or the kernel does not map ahead
// (before Linux 5.14). Nothing is drawn and no pixel changes; a later size makes a new picture, mapped
// in as it is drawn.
bool mapInFirstFrame(QWidget* window);

// The same, done as the window's first expose arrives (call it before the window is shown): once the
// window is on screen, just before its first frame is drawn, so that showing it waits for nothing.
void mapInFirstFrameAtItsExpose(QWidget* window);

}  // namespace backing_store_memory
