// The router: turns locations into the pages of its navigators. Going to a location replaces what is
// shown; pushing puts a page on top; popping goes back. A location that matches no route shows the
// built-in not-found page. The current location is readable (and announced) for anyone.
#pragma once

#include "kit/async/clock.h"
#include "kit/router/navigator.h"
#include "kit/router/navigator_key.h"
#include "kit/router/route_match.h"
#include "kit/router/route_node.h"

#include <QObject>
#include <QPointer>

namespace kit {

class Router : public QObject {
    Q_OBJECT
public:
    static constexpr int kRedirectLimit = 5;
    // How long navigation must be quiet before the memory of closed pages is handed back (longer than
    // any page's exit transition, so the pages are gone by then).
    static constexpr qint64 kReleaseMemoryAfterMs = 2000;

    Router(std::vector<RouteNode> routes, QString initialLocation = QStringLiteral("/"),
           NavigatorKey* rootKey = nullptr, QObject* parent = nullptr);
    ~Router() override;

    // The root navigator: place it in the window. The first location is shown when it is first asked for.
    Navigator* rootNavigator();

    void go(const QString& location);
    // Makes every page anew at the location shown now (pages read their texts when they are made: a new
    // interface language needs new pages). One-time arguments that were consumed are not given again.
    void remake();
    void push(const QString& location);
    bool pop();
    bool canPop() const;

    // The location shown now (the top page of the innermost shown navigator).
    QString location() const { return _location; }
    // The state of the page shown now.
    RouteState currentState() const;

    void addObserver(NavigatorObserver* observer);

    // The router whose navigator holds widget, or nullptr.
    static Router* of(const QWidget* widget);
    // Matching with redirects applied (what go() would show).
    RouteMatch resolve(const QString& location) const;

Q_SIGNALS:
    void locationChanged(const QString& location);
    // go() has replaced what is shown (after the new pages are in place).
    void replaced();

private:
    void apply(const RouteMatch& match, bool pushLeaf);
    void applyLevel(Navigator* nav, const std::vector<MatchStep>& steps, size_t from, bool pushLeaf);
    PageSpec routeSpec(const MatchStep& step) const;
    PageSpec shellSpec(const MatchStep& step);
    PageSpec notFoundSpec(const QString& location, const QString& error) const;
    void goBranch(const RouteNode* shell, ShellNavigation* navigation, int index, bool initialLocation);
    void updateLocation();
    Navigator* innermostNavigator() const;

    std::vector<RouteNode> _routes;
    QString _initialLocation;
    NavigatorKey* _rootKey;
    QPointer<Navigator> _root;
    std::vector<NavigatorObserver*> _pendingObservers;
    QString _location;
    int _pushCounter = 0;
    Timer _releaseMemory;
};

}  // namespace kit
