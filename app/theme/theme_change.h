// Telling, in a widget's changeEvent, whether its look turned light or dark.
#pragma once

class QEvent;

// True when event may change a widget's look (a palette or parent change) and the look in force is no
// longer as dark as `dark`; dark then holds the new value.
bool darknessChanged(const QEvent* event, bool& dark);
