#pragma once

#include "docstore/field_path.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace docstore {

class QueryPlan;
struct Condition;

// An index over every collection of one id (a collection group) whose entries sort the way a
// query orders its results: first the values of the fields compared for equality, then the
// order fields in their directions (a query's order ends with the document key, in the direction
// of its last order; so does the index's, as far as a query is matched with it).
// A query branch whose equality conditions name exactly these fields and whose order is this one
// (or its reverse) reads its first results straight off the index and stops at its limit,
// instead of reading every document of the equality and sorting them. The entries do not hold
// the document key (it would make every entry much longer): documents with the same order values
// follow each other by row, and a walk reads all of them before it stops (see orderTie).
struct CompositeIndex {
    QString collectionId;
    // Field paths compared with == or in; "[]" before a path: array-contains (-any) on it, one
    // entry per element of the array. At most one such field.
    QStringList equalities;
    QList<std::pair<QString, bool>> orders;  // field path, descending

    // The index's identity as stored in the file: a change of any part is another index.
    QString describe() const;
};
using CompositeIndexes = QList<CompositeIndex>;

// The composite indexes the application's queries use.
CompositeIndexes defaultCompositeIndexes();

// One configured composite index made ready for use: the entries of a document, and how it serves
// one branch of a query. Keys are bytes: each component is the value's order key with its zero
// bytes escaped and a terminator, so that a concatenation compares component by component;
// a descending component has its bytes inverted. A value whose key is longer than the index keeps
// of it is cut and marked, and nothing of the entry follows it: entries that share such a cut
// component then tie, and the walk reads all of them (see orderTie).
class CompiledComposite {
public:
    explicit CompiledComposite(const CompositeIndex& index);  // throws invalid-argument

    const CompositeIndex& definition() const { return m_definition; }
    const QString& collectionId() const { return m_definition.collectionId; }

    // (equality part, order part) of every entry of a document; empty when it lacks one of the
    // fields (such a document can never be an answer the index serves).
    std::vector<std::pair<QByteArray, QByteArray>> entries(const QVariantMap& data) const;

    // How one conjunction of the plan is read off this index: the equality parts to walk (one per
    // combination of in / array-contains-any values), the direction of the walk and the bounds
    // the plan's cursors give, as order parts: lo <= order < hi (empty: open).
    struct Walk {
        QList<QByteArray> equalityKeys;
        bool descending = false;  // walk the index from its end
        QByteArray lo, hi;
        // Every condition of the conjunction is an equality the entry itself proves (none cut):
        // a document met through the walk matches the filter, and only its order needs reading.
        bool entriesProveFilter = false;
    };
    std::optional<Walk> walkFor(const QueryPlan& plan, const QList<Condition>& conjunction) const;

    // True when a walk must go on past its limit: the entry's order part equals the last one kept
    // (documents with the same order values, or cut at the same long value, share it; only their
    // paths order them).
    static bool orderTie(QByteArrayView order, QByteArrayView lastKept) { return order == lastKept; }

private:
    struct Equality {
        FieldPath field;
        bool arrayContains = false;
        QString name;  // canonical path, with "[]" for array-contains
    };
    struct OrderField {
        FieldPath field;
        bool descending = false;
    };
    CompositeIndex m_definition;
    QList<Equality> m_equalities;
    QList<OrderField> m_orders;  // the document key last
};

namespace composite_key {
// One component as it is stored (exposed for tests of the byte order).
void append(QByteArray& out, QByteArrayView key, bool descending, bool* cut = nullptr);
// The shortest byte string greater than every string that starts with prefix (empty: none).
QByteArray successor(const QByteArray& prefix);
}  // namespace composite_key

}  // namespace docstore
