#include "app/theme/theme_change.h"

#include "app/theme/app_theme.h"

#include <QEvent>

bool darknessChanged(const QEvent* event, bool& dark) {
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ParentChange) return false;
    const bool now = AppTheme::isDark();
    if (now == dark) return false;
    dark = now;
    return true;
}
