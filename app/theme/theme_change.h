// Telling, in a widget's changeEvent, whether its look turned light or dark.
#pragma once

#include <functional>

class QEvent;
class QWidget;

// True when event may change a widget's look (a palette or parent change) and the look in force is no
// longer as dark as `dark`; dark then holds the new value.
bool darknessChanged(const QEvent* event, bool& dark);

// Calls restyle with the look in force now, and again each time it turns light or dark while widget
// lives: for widgets made by a helper, or parts whose colours are fixed per look, without a
// changeEvent of their own.
void followLook(QWidget* widget, std::function<void(bool dark)> restyle);
