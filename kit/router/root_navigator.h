// The root navigator of the application's window, held here so that services and components reach
// it (its overlay, its router) without knowing the application's routes. The router made with
// rootNavigatorKey() as its root key installs its root navigator in it.
#pragma once

#include "kit/router/navigator_key.h"

namespace kit {

class Router;

// The key the application's router fills; lives for the process.
NavigatorKey& rootNavigatorKey();
// The root navigator, or nullptr before the router has made it.
Navigator* rootNavigator();
// The router of the root navigator, or nullptr before there is one.
Router* rootRouter();

}  // namespace kit
