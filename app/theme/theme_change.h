// Telling, in a widget's changeEvent, whether its look turned light or dark.
#pragma once

class QEvent;
class QWidget;

// True when event may change widget's look (a palette or parent change) and its darkness is no longer
// dark; dark then holds the new value.
bool darknessChanged(const QWidget* widget, const QEvent* event, bool& dark);
