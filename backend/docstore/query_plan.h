#pragma once

#include "docstore/field_path.h"
#include "docstore/query.h"
#include "docstore/resource_path.h"

#include <QByteArray>
#include <QList>
#include <QVariantMap>

namespace docstore {

// One checked field condition with its comparison keys computed once.
struct Condition {
    FieldPath field;
    FilterOp op = FilterOp::Equal;
    QVariant value;
    QByteArray key;           // order key of the value (single-value operators)
    QList<QByteArray> keys;   // order keys of the list (in, not-in, array-contains-any)
    int slot = -1;            // index of its field in topLevelFields when the field is top-level

    bool isEqualityLike() const;  // ==, in, array-contains, array-contains-any
    bool isRange() const;         // <, <=, >, >=
    bool isInequality() const;    // range, != and not-in (these imply an order on the field)
};

struct Order {
    FieldPath field;
    bool descending = false;
    int slot = -1;  // as in Condition
};

struct StoredFieldKey;

// A query brought into a form the store can run: the scope, the filter as an OR of ANDs, the
// complete ordering (explicit order-bys, then inequality fields, then the document key), cursor
// keys and the limit. limitToLast is turned into a reversed query whose result is reversed back.
class QueryPlan {
public:
    static QueryPlan build(const Query& query);  // throws invalid-argument

    bool isGroup() const { return m_group; }
    const ResourcePath& parent() const { return m_parent; }
    const QString& collectionId() const { return m_collectionId; }
    const QList<QList<Condition>>& disjuncts() const { return m_disjuncts; }
    const QList<Order>& orders() const { return m_orders; }
    int limit() const { return m_limit; }
    // The top-level fields (UTF-8) that filters and orders read: all a candidate needs decoded.
    const QList<QByteArray>& topLevelFields() const { return m_topLevelFields; }
    bool reverseResult() const { return m_reverseResult; }
    bool hasCursors() const { return !m_startKeys.isEmpty() || !m_endKeys.isEmpty(); }
    // The cursors as order keys of the first orders, in the plan's order (start and end swapped
    // for limitToLast, like the orders).
    const QList<QByteArray>& startKeys() const { return m_startKeys; }
    bool startInclusive() const { return m_startInclusive; }
    const QList<QByteArray>& endKeys() const { return m_endKeys; }
    bool endInclusive() const { return m_endInclusive; }
    // Key bounds of the first order field implied by the cursors (empty when open).
    QByteArray firstOrderLowKey(bool& inclusive) const;
    QByteArray firstOrderHighKey(bool& inclusive) const;

    // True when a document at this path belongs to the query's collection (or group).
    bool inScope(const ResourcePath& documentPath) const;
    // The filter, the presence of the order fields, and the cursors.
    bool matches(const QString& path, const QVariantMap& data) const;
    bool matchesFilter(const QString& path, const QVariantMap& data) const;
    QList<QByteArray> sortKeys(const QString& path, const QVariantMap& data) const;  // empty: an order field is missing
    // matches() and sortKeys() in one, for a document whose key (documentKey of its path) is at
    // hand: its sort keys when it matches, else empty.
    QList<QByteArray> matchingSortKeys(const QByteArray& documentKey, const QVariantMap& data) const;
    int compareKeys(const QList<QByteArray>& a, const QList<QByteArray>& b) const;
    bool withinCursors(const QList<QByteArray>& keys) const;

    static bool conditionMatches(const Condition& c, const QString& path, const QVariantMap& data);

    // True when every filter and order names a top-level field or the document key, so that
    // matchesStored can judge a candidate from the keys of its stored fields.
    bool judgesStoredKeys() const { return m_judgesStoredKeys; }
    // matches() on keys read with readStoredFieldKeys(…, topLevelFields(), fields); fills sortKeys.
    bool matchesStored(const QList<StoredFieldKey>& fields, const QByteArray& documentKey, QList<QByteArray>& sortKeys) const;
    // The top-level fields of the orders (UTF-8), and the sort keys from keys read for them, for a
    // candidate already known to match the filter: false when an order field is missing or the
    // keys fall outside the cursors. Only when judgesStoredKeys().
    const QList<QByteArray>& orderFields() const { return m_orderFields; }
    bool sortKeysStored(const QList<StoredFieldKey>& orderFieldKeys, const QByteArray& documentKey, QList<QByteArray>& sortKeys) const;

private:
    bool m_group = false;
    ResourcePath m_parent;
    QString m_collectionId;
    QList<QList<Condition>> m_disjuncts;
    QList<Order> m_orders;
    QList<QByteArray> m_startKeys;
    bool m_startInclusive = true;
    QList<QByteArray> m_endKeys;
    bool m_endInclusive = true;
    int m_limit = -1;
    bool m_reverseResult = false;
    QList<QByteArray> m_topLevelFields;
    QList<QByteArray> m_orderFields;
    bool m_judgesStoredKeys = true;
};

constexpr int kMaxDisjunctions = 30;
constexpr int kMaxListValues = 30;

}  // namespace docstore
