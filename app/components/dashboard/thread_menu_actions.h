// What the entries of the thread menus do: pin or unpin at once; rename, delete, the group's link,
// members and files through their dialogs; the PDF and Docs exports.
#pragma once

#include "app/components/dashboard/thread_item_menu.h"

#include <QCoroTask>

class QWidget;

namespace threadmenu {

// Runs the chosen entry for the thread (the menu has already closed). `context` is the widget the
// menu was opened from: toasts and dialogs open over its window.
void runAction(QWidget* context, Action action, const ThreadItemMenu::Target& target, bool isDark);

// Flips the pin through the conversation service; a success toast says which way while context is
// still shown; a failure changes nothing and shows nothing.
QCoro::Task<> handlePin(QWidget* context, ThreadItemMenu::Target target);

}  // namespace threadmenu
