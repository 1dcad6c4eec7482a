/*
 * Backs the root accessors with one heap key made on first use and never deleted.
 */
#include "kit/router/root_navigator.h"

namespace kit {

NavigatorKey& rootNavigatorKey() {
    static NavigatorKey* key = new NavigatorKey;  // lives for the process
    return *key;
}

Navigator* rootNavigator() { return rootNavigatorKey().navigator(); }

Router* rootRouter() {
    Navigator* navigator = rootNavigator();
    return navigator ? navigator->router() : nullptr;
}

}  // namespace kit
