// A layout request (something inside a widget changed its size hint) travels up only through layouts:
// it stops at a scroll area's viewport, and at a widget that places its children by hand. These
// helpers carry it on to a holder that must measure its content again (a dialog, a lazy list).
#pragma once

#include <QEvent>

#include <functional>

class QWidget;

namespace kit {

// Calls `handle` after each event of `type` that `watched` receives (the event goes on as usual). The
// watcher lives as long as `watched`.
void onEvent(QWidget* watched, QEvent::Type type, std::function<void()> handle);

// Calls `changed` each time `watched` asks for a new layout. The watcher lives as long as `watched`.
void onLayoutRequest(QWidget* watched, std::function<void()> changed);

// Tells whatever holds `widget` that its size hint changed: its parent's layout, and a holder that
// listens for the widget's own layout requests (a dialog route does).
void measureAgain(QWidget* widget);

}  // namespace kit
