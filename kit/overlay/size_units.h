// Screen-relative size units: a share of the root view's height or width, so pages size things
// like the window does.
#pragma once

#include <QSize>

class QWidget;

namespace kit {

class SizeUnits {
public:
    // The widget whose size the units follow (the application's root view).
    static void setReference(QWidget* reference);
    static QSize referenceSize();
    // percent of the reference height / width, in logical pixels.
    static double sh(double percent);
    static double sw(double percent);
};

}  // namespace kit
