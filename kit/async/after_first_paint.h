// Work a screen's first frame does not need, started once that frame is out.
#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

namespace kit {

// Calls `fn` once, on the event-loop turn after the first paint of `widget` or of a widget inside it
// (the frame has been flushed to the screen by then), or `latestMs` on kit::clock() after this call
// when no paint comes first (a window that starts hidden or minimised is never painted). Nothing is
// called once `widget` is gone.
void afterFirstPaint(QWidget* widget, qint64 latestMs, std::function<void()> fn);

}  // namespace kit
