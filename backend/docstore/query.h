#pragma once

#include "docstore/filter.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

namespace docstore {

struct OrderBy {
    QString field;  // dotted field path or "__name__"
    bool descending = false;
};

// A cursor position given by values of the query's order-by fields, in order. startAt/endAt
// include the position, startAfter/endBefore exclude it.
struct Cursor {
    QVariantList values;
    bool inclusive = true;
};

// A query over one collection (parent = its path) or over every collection with a given id
// (collection group). Built with the chaining helpers; checked when run.
struct Query {
    QString collectionPath;  // collection query: "users/u1/threads"
    QString collectionId;    // collection-group query: "threads"
    bool collectionGroup = false;
    std::optional<Filter> filter;  // the where clauses, ANDed
    QList<OrderBy> orderBy;
    int limit = -1;  // -1: no limit
    bool limitToLast = false;
    std::optional<Cursor> start;
    std::optional<Cursor> end;

    static Query collection(const QString& path) {
        Query q;
        q.collectionPath = path;
        return q;
    }
    static Query group(const QString& id) {
        Query q;
        q.collectionId = id;
        q.collectionGroup = true;
        return q;
    }

    Query where(const Filter& f) const;
    Query where(const QString& field, FilterOp op, const QVariant& value) const {
        return where(Filter::where(field, op, value));
    }
    Query orderedBy(const QString& field, bool descending = false) const {
        Query q = *this;
        q.orderBy.append({field, descending});
        return q;
    }
    Query limitedTo(int n) const {
        Query q = *this;
        q.limit = n;
        q.limitToLast = false;
        return q;
    }
    Query limitedToLast(int n) const {
        Query q = *this;
        q.limit = n;
        q.limitToLast = true;
        return q;
    }
    Query startAt(const QVariantList& values) const { return withStart(values, true); }
    Query startAfter(const QVariantList& values) const { return withStart(values, false); }
    Query endAt(const QVariantList& values) const { return withEnd(values, true); }
    Query endBefore(const QVariantList& values) const { return withEnd(values, false); }

private:
    Query withStart(const QVariantList& values, bool inclusive) const {
        Query q = *this;
        q.start = Cursor{values, inclusive};
        return q;
    }
    Query withEnd(const QVariantList& values, bool inclusive) const {
        Query q = *this;
        q.end = Cursor{values, inclusive};
        return q;
    }
};

}  // namespace docstore
