// What a page builder knows about the location it was matched from.
#pragma once

#include <QHash>
#include <QMap>
#include <QString>

namespace kit {

struct RouteState {
    QString uri;              // the whole location, path and query: "/app/threads/t1?isGroup=true"
    QString path;             // the location's path: "/app/threads/t1"
    QString matchedLocation;  // the part of the path this route matched: "/app/projects" for the parent
    QString fullPath;         // the route's pattern joined with its parents': "/app/threads/:threadId"
    QString name;             // the route's name (reported as the screen name), may be empty
    QString pageKey;          // identifies the page in its navigator
    QHash<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;  // the first value of each key, decoded
    QString error;            // set for the not-found page

    QString pathParameter(const QString& key) const { return pathParameters.value(key); }
    // The query value of key, or an absent value when the key is not in the query.
    std::optional<QString> query(const QString& key) const {
        auto it = queryParameters.find(key);
        if (it == queryParameters.end()) return std::nullopt;
        return *it;
    }
};

}  // namespace kit
