// The route table: plain routes (a path pattern and a page), shells that keep an inner navigator
// (a frame around the current child page), and stateful shells with indexed branches that each keep
// their own page stack.
#pragma once

#include "kit/router/route_state.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kit {

class ShellNavigation;

enum class PageKind {
    Animated,  // fades in and slides from 0.04 of its width (200 ms in, 150 ms out)
    Plain,     // appears at once
};

struct RouteNode {
    enum class Kind { Route, Shell, StatefulShell };
    using PageBuilder = std::function<QWidget*(const RouteState&)>;
    using Redirect = std::function<std::optional<QString>(const RouteState&)>;
    // A shell's frame around its navigator's view (the frame places `child` in its layout).
    using ShellBuilder = std::function<QWidget*(const RouteState&, QWidget* child)>;
    // A stateful shell's frame; it places navigation->view() and switches branches through it.
    using StatefulShellBuilder = std::function<QWidget*(const RouteState&, ShellNavigation* navigation)>;

    Kind kind = Kind::Route;
    QString path;  // absolute ("/app") or relative to the parent (":id")
    QString name;
    PageBuilder builder;
    PageKind pageKind = PageKind::Animated;
    Redirect redirect;
    std::vector<RouteNode> routes;  // children of a route, or the routes of a shell
    ShellBuilder shellBuilder;
    StatefulShellBuilder statefulShellBuilder;
    std::vector<std::vector<RouteNode>> branches;
    // Query keys that ask the page to do something once (send a first message, attach files): the page
    // is built with them, but they are not kept in its location, so a page made again from the location
    // (a rebuild of every page, going back to it) never does it a second time.
    QStringList oneTimeQuery;

    static RouteNode route(QString path, PageBuilder builder, PageKind kind = PageKind::Animated,
                           std::vector<RouteNode> children = {}) {
        RouteNode n;
        n.kind = Kind::Route;
        n.path = std::move(path);
        n.builder = std::move(builder);
        n.pageKind = kind;
        n.routes = std::move(children);
        return n;
    }
    static RouteNode redirectRoute(QString path, Redirect redirect) {
        RouteNode n;
        n.kind = Kind::Route;
        n.path = std::move(path);
        n.redirect = std::move(redirect);
        return n;
    }
    static RouteNode shell(ShellBuilder frame, std::vector<RouteNode> routes) {
        RouteNode n;
        n.kind = Kind::Shell;
        n.shellBuilder = std::move(frame);
        n.routes = std::move(routes);
        return n;
    }
    static RouteNode statefulShell(StatefulShellBuilder frame, std::vector<std::vector<RouteNode>> branches) {
        RouteNode n;
        n.kind = Kind::StatefulShell;
        n.statefulShellBuilder = std::move(frame);
        n.branches = std::move(branches);
        return n;
    }
    RouteNode&& named(QString routeName) && {
        name = std::move(routeName);
        return std::move(*this);
    }
    RouteNode&& consumedOnce(QStringList keys) && {
        oneTimeQuery = std::move(keys);
        return std::move(*this);
    }
};

}  // namespace kit
