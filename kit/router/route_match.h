// Matching a location against the route table: the chain of table entries from the top level down to
// the route that matched the whole path, each with its state.
#pragma once

#include "kit/router/route_node.h"

#include <QUrl>

#include <vector>

namespace kit {

struct MatchStep {
    const RouteNode* node = nullptr;
    int branch = -1;    // for a stateful shell: the branch that holds the rest of the chain
    RouteState state;   // for a route: its state; for a shell: the state of the location
};

struct RouteMatch {
    std::vector<MatchStep> steps;
    QString uri;
    bool found() const { return !steps.empty(); }
    // The deepest route's state (the page the location shows).
    const RouteState& leaf() const { return steps.back().state; }
};

// "/a/b/" -> "/a/b"; "" -> "/"; keeps "/" for the root.
QString normalizePath(QString path);
// Splits a location into its path and decoded query (first value per key).
void splitLocation(const QString& location, QString* path, QMap<QString, QString>* query);
// A pattern joined to its parent's: ("/app/projects", ":id") -> "/app/projects/:id".
QString joinPaths(const QString& parent, const QString& child);

RouteMatch matchLocation(const std::vector<RouteNode>& routes, const QString& location);

}  // namespace kit
