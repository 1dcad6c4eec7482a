/*
 * Caps the child width only when the window is wide.
 */
#include "app/theme/responsive_modal_wrapper.h"

#include "app/theme/responsive.h"

int ResponsiveModalWrapper::childWidth(int available) const {
    return Responsive::isWide(this) ? qMin(available, maxWidth()) : available;
}
