// Told when a navigator's top page changes (screen-view reporting hangs here).
#pragma once

#include "kit/router/route_state.h"

#include <functional>

namespace kit {

class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    // route became the top page, above previous (nullptr when it is the first page).
    virtual void didPush(const RouteState& route, const RouteState* previous) { Q_UNUSED(route) Q_UNUSED(previous) }
    // route left the top; previous (nullptr when none) is shown again.
    virtual void didPop(const RouteState& route, const RouteState* previous) { Q_UNUSED(route) Q_UNUSED(previous) }
};

// Reports the name of every page that comes to the top (pages without a name are not reported).
class ScreenViewObserver : public NavigatorObserver {
public:
    explicit ScreenViewObserver(std::function<void(const QString& screenName)> report) : _report(std::move(report)) {}
    void didPush(const RouteState& route, const RouteState*) override { send(route); }
    void didPop(const RouteState&, const RouteState* previous) override {
        if (previous) send(*previous);
    }

private:
    void send(const RouteState& route) {
        if (!route.name.isEmpty() && _report) _report(route.name);
    }
    std::function<void(const QString&)> _report;
};

}  // namespace kit
