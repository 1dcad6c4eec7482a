// A handle to one navigator, made before the navigator exists (the router fills it), so services can
// reach the root navigator's window and overlay from anywhere.
#pragma once

#include "kit/overlay/overlay.h"
#include "kit/router/navigator.h"

#include <QPointer>

namespace kit {

class NavigatorKey {
public:
    Navigator* navigator() const { return _navigator; }
    void setNavigator(Navigator* navigator) { _navigator = navigator; }
    // The overlay above the navigator's pages, or nullptr when it is not shown in a root view yet.
    Overlay* overlay() const { return _navigator ? Overlay::of(_navigator) : nullptr; }

private:
    QPointer<Navigator> _navigator;
};

}  // namespace kit
