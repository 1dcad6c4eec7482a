// The window on screen before the App has placed its first screen.
#pragma once

class QMainWindow;
class QWidget;

namespace early_window {

// The page the App's first screen (the splash) is drawn on.
inline constexpr unsigned kFirstPageRgb = 0xFFFFFF;
// An App that places nothing still gets the window's menu bar this long after the start.
inline constexpr int kLatestMs = 3000;

// Shows `window` at once, its first frame the splash's white page in `content` and no menu bar yet: the
// menu's text would hold the window back until the font database is made and the process's first font is
// loaded, which the App's first screen waits for anyway. As the App puts its first widget into `content`,
// the menu bar comes back and the window is laid out again at once, so that the new screen gets its size
// below the menu bar before it is first laid out (not the whole height first, then a second layout). On
// the turn after (that widget's constructor has run by then) `content` is no longer painted white, so it
// never shows through a page of another look. The first frame's memory is mapped in as the window is exposed.
void showBeforeTheApp(QMainWindow* window, QWidget* content);

}  // namespace early_window
