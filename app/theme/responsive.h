// The one width breakpoint: a root view is wide from 840 logical pixels, narrow below.
#pragma once

#include <functional>

class QWidget;

class Responsive {
public:
    static constexpr int kBreakpoint = 840;
    static bool isWide(const QWidget* context);
    static bool isMobile(const QWidget* context) { return !isWide(context); }
    static bool isWideWidth(int width) { return width >= kBreakpoint; }
    // The width of the root view that holds context (its window when there is no root view).
    static int windowWidth(const QWidget* context);
    // Calls `changed` whenever the width windowWidth(context) answers changes (the window was resized),
    // for widgets whose size hint follows the window: they measure themselves again. The watcher goes
    // with the widget.
    static void onWindowWidthChange(QWidget* context, std::function<void()> changed);
};
