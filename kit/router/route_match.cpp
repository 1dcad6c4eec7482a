/*
 * Matches a location against a route tree by depth-first search. matchLocation splits the location
 * into path segments and query, and matchList tries nodes in order, taking the first that matches.
 * A route matches when its pattern, joined to its parent's, is a prefix of the path. It ends the
 * chain if it covers every segment; otherwise its children must match the rest. Shells add a step
 * and search their routes or branches under the same parent pattern. Steps are appended only on
 * success.
 */
#include "kit/router/route_match.h"

#include <QUrlQuery>

namespace kit {
namespace {

// Empty parts are dropped, so "/a//b/" gives [a, b] and "/" gives none.
QStringList segments(const QString& path) { return path.split(u'/', Qt::SkipEmptyParts); }

// Whether pattern matches the first segments of path; fills the parameters it binds.
bool matchPrefix(const QStringList& pattern, const QStringList& path, QHash<QString, QString>* params) {
    if (pattern.size() > path.size()) return false;
    QHash<QString, QString> bound;
    for (int i = 0; i < pattern.size(); ++i) {
        const QString& p = pattern[i];
        if (p.startsWith(u':')) {
            bound.insert(p.mid(1), QUrl::fromPercentEncoding(path[i].toUtf8()));
        } else if (p != path[i]) {
            return false;
        }
    }
    params->insert(bound);
    return true;
}

struct Context {
    QString uri;
    QString path;
    QStringList pathSegments;
    QMap<QString, QString> query;
};

bool matchList(const std::vector<RouteNode>& routes, const QString& parentPattern, const Context& ctx,
               const QHash<QString, QString>& params, std::vector<MatchStep>* out);

bool matchNode(const RouteNode& node, const QString& parentPattern, const Context& ctx,
               const QHash<QString, QString>& params, std::vector<MatchStep>* out) {
    RouteState shellState;
    shellState.uri = ctx.uri;
    shellState.path = ctx.path;
    shellState.queryParameters = ctx.query;
    shellState.pathParameters = params;

    switch (node.kind) {
        case RouteNode::Kind::Shell: {
            std::vector<MatchStep> rest;
            // A shell consumes no segment: its routes join the parent's pattern, and its step
            // comes before theirs.
            if (!matchList(node.routes, parentPattern, ctx, params, &rest)) return false;
            out->push_back({&node, -1, shellState});
            out->insert(out->end(), rest.begin(), rest.end());
            return true;
        }
        case RouteNode::Kind::StatefulShell: {
            // The lowest-indexed branch that matches wins, and its index goes into the step.
            for (int b = 0; b < int(node.branches.size()); ++b) {
                std::vector<MatchStep> rest;
                if (!matchList(node.branches[b], parentPattern, ctx, params, &rest)) continue;
                out->push_back({&node, b, shellState});
                out->insert(out->end(), rest.begin(), rest.end());
                return true;
            }
            return false;
        }
        case RouteNode::Kind::Route:
            break;
    }

    const QString pattern = node.path.startsWith(u'/') ? node.path : joinPaths(parentPattern, node.path);
    const QStringList patternSegments = segments(pattern);
    QHash<QString, QString> bound = params;
    if (!matchPrefix(patternSegments, ctx.pathSegments, &bound)) return false;

    RouteState state;
    state.uri = ctx.uri;
    state.path = ctx.path;
    state.fullPath = pattern;
    state.name = node.name;
    state.pathParameters = bound;
    state.queryParameters = ctx.query;
    // This is rebuilt from the location's own segments, so for /app/projects/p1 the route
    // /app/projects gets "/app/projects".
    state.matchedLocation = u'/' + ctx.pathSegments.mid(0, patternSegments.size()).join(u'/');

    // Equal lengths mean the whole path is used. With segments left over, the route matches only
    // if a child covers them; otherwise the search moves to the next sibling.
    if (patternSegments.size() == ctx.pathSegments.size()) {
        out->push_back({&node, -1, state});
        return true;
    }
    std::vector<MatchStep> rest;
    if (!matchList(node.routes, pattern, ctx, bound, &rest)) return false;
    out->push_back({&node, -1, state});
    out->insert(out->end(), rest.begin(), rest.end());
    return true;
}

bool matchList(const std::vector<RouteNode>& routes, const QString& parentPattern, const Context& ctx,
               const QHash<QString, QString>& params, std::vector<MatchStep>* out) {
    for (const RouteNode& node : routes) {
        if (matchNode(node, parentPattern, ctx, params, out)) return true;
    }
    return false;
}

}  // namespace

QString normalizePath(QString path) {
    if (path.isEmpty() || !path.startsWith(u'/')) path.prepend(u'/');
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path;
}

QString joinPaths(const QString& parent, const QString& child) {
    if (child.startsWith(u'/')) return child;
    if (parent.isEmpty() || parent == u"/") return u'/' + child;
    return parent + u'/' + child;
}

void splitLocation(const QString& location, QString* path, QMap<QString, QString>* query) {
    const qsizetype q = location.indexOf(u'?');
    QString rawPath = q < 0 ? location : location.left(q);
    const qsizetype hash = rawPath.indexOf(u'#');
    // A "#" cuts the path even when a "?" follows it, so "/a#x?b=1" gives path "/a" and query b =
    // 1.
    if (hash >= 0) rawPath.truncate(hash);
    *path = normalizePath(rawPath);
    query->clear();
    if (q < 0) return;
    QString rawQuery = location.mid(q + 1);
    const qsizetype qh = rawQuery.indexOf(u'#');
    if (qh >= 0) rawQuery.truncate(qh);
    const QUrlQuery parsed(rawQuery);
    for (const auto& [key, value] : parsed.queryItems(QUrl::FullyDecoded)) {
        // Repeated keys keep their first value: "?a=1&a=2" gives a = 1.
        if (!query->contains(key)) query->insert(key, value);
    }
}

RouteMatch matchLocation(const std::vector<RouteNode>& routes, const QString& location) {
    Context ctx;
    ctx.uri = location;
    splitLocation(location, &ctx.path, &ctx.query);
    ctx.pathSegments = segments(ctx.path);
    RouteMatch match;
    match.uri = location;
    // When nothing matches, the steps stay empty, which found() reports; uri keeps the location as
    // given.
    matchList(routes, QString(), ctx, {}, &match.steps);
    return match;
}

}  // namespace kit
