#include "app/theme/responsive.h"

#include "kit/overlay/overlay.h"

#include <QWidget>

int Responsive::windowWidth(const QWidget* context) {
    if (!context) return 0;
    if (kit::Overlay* overlay = kit::Overlay::of(context)) return overlay->host()->width();
    return context->window()->width();
}

bool Responsive::isWide(const QWidget* context) { return isWideWidth(windowWidth(context)); }
