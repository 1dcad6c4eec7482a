/*
 * Checks a Query and compiles it into a plan that can decide, for one document, whether it belongs
 * in the result and where it sorts. build turns the filter into OR-of-AND lists of Conditions
 * holding order keys, completes the ordering with inequality fields and the document key, turns
 * cursor values into keys and numbers the top-level fields the filter and orders read. A document
 * can then be judged from its path and map (matches), from its document key and map
 * (matchingSortKeys) or from field keys read ahead of time (matchesStored, sortKeysStored). Every
 * comparison is done on order-key bytes, and limitToLast is planned as the reversed order with
 * swapped cursors, leaving the final reversal to the caller.
 */
#include "docstore/query_plan.h"

#include "docstore/error.h"
#include "docstore/value.h"
#include "docstore/value_codec.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace docstore {

namespace {

[[noreturn]] void invalid(const QString& message) { throw Error(ErrorCode::InvalidArgument, message); }

// Byte-wise comparison where a proper prefix sorts first: "ab" before "abc", and "abd" after
// "abc".
int compareBytes(const QByteArray& a, const QByteArray& b) {
    const int n = std::memcmp(a.constData(), b.constData(), static_cast<size_t>(std::min(a.size(), b.size())));
    if (n != 0) return n < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool isNaNKey(const QByteArray& key) { return key.size() == 2 && key[0] == 0x30 && key[1] == 0; }

// A collection query accepts a bare id and prefixes the collection path, e.g. "t1" under
// "users/u1/threads" becomes "users/u1/threads/t1"; a group query needs the full document path.
// Either form must parse as a document path, so a malformed one throws.
QVariant documentIdValue(const QVariant& value, const QueryPlan& plan, bool group) {
    // The document key accepts a reference, or for a collection query a plain document id.
    if (value.metaType() == QMetaType::fromType<DocumentReference>()) {
        ResourcePath::parseDocument(value.value<DocumentReference>().path);
        return value;
    }
    if (value.metaType().id() == QMetaType::QString) {
        const QString s = value.toString();
        const QString full = group ? s : plan.parent().toString() + u'/' + s;
        ResourcePath::parseDocument(full);
        return QVariant::fromValue(DocumentReference{full});
    }
    invalid(u"The document key can only be compared with a reference or a document id"_s);
}

// Values are normalised and their order keys computed once here, so later matching compares only
// bytes.
Condition buildCondition(const Filter& f, const QueryPlan& plan, bool group) {
    Condition c;
    c.field = FieldPath::parse(f.field);
    c.op = f.op;
    const bool listOp = f.op == FilterOp::In || f.op == FilterOp::NotIn || f.op == FilterOp::ArrayContainsAny;
    if (listOp) {
        if (valueType(f.value) != ValueType::Array)
            invalid(u"'"_s + filterOpName(f.op) + u"' needs a list of values"_s);
        const QVariantList in = f.value.toList();
        // An empty list, or one longer than kMaxListValues, is refused before any value is
        // converted.
        if (in.isEmpty() || in.size() > kMaxListValues)
            invalid(u"'"_s + filterOpName(f.op) + u"' needs between 1 and 30 values"_s);
        QVariantList values;
        for (const QVariant& v : in) {
            // Each list element is converted on its own, so a list for the document key must hold
            // references or ids only.
            QVariant n = c.field.isDocumentId() ? documentIdValue(v, plan, group) : normalizeValue(v, false, 1);
            c.keys.append(orderKey(n));
            values.append(n);
        }
        c.value = values;
    } else {
        // array-contains on the document key is refused here, before the value is converted.
        if (c.field.isDocumentId() &&
            (f.op == FilterOp::ArrayContains))
            invalid(u"The document key is not an array"_s);
        c.value = c.field.isDocumentId() ? documentIdValue(f.value, plan, group) : normalizeValue(f.value, false);
        c.key = orderKey(c.value);
    }
    return c;
}

// Rewrites the filter as an OR of AND-lists. An AND multiplies its children's alternatives, so (a
// OR b) AND (c OR d) gives four lists; the count is capped by kMaxDisjunctions at every step and
// nesting by depth.
QList<QList<Condition>> toDnf(const Filter& f, const QueryPlan& plan, bool group, int depth) {
    if (depth > 16) invalid(u"Filter is nested too deeply"_s);
    switch (f.kind) {
    case Filter::Kind::Field: return {{buildCondition(f, plan, group)}};
    case Filter::Kind::And: {
        // Starts from one empty AND-list, so an AND with no children matches every document.
        QList<QList<Condition>> acc{{}};
        for (const Filter& child : f.children) {
            const QList<QList<Condition>> sub = toDnf(child, plan, group, depth + 1);
            QList<QList<Condition>> next;
            for (const auto& left : acc)
                for (const auto& right : sub) {
                    next.append(left + right);
                    if (next.size() > kMaxDisjunctions) invalid(u"Filter has too many disjunctions"_s);
                }
            acc = next;
        }
        return acc;
    }
    case Filter::Kind::Or: {
        // An OR with no children also yields one empty list, which matches everything, not
        // nothing.
        if (f.children.isEmpty()) return {{}};
        QList<QList<Condition>> acc;
        for (const Filter& child : f.children) {
            acc += toDnf(child, plan, group, depth + 1);
            if (acc.size() > kMaxDisjunctions) invalid(u"Filter has too many disjunctions"_s);
        }
        return acc;
    }
    }
    return {{}};
}

// A condition on a field's value given as its order key (and an array's element keys).
bool keyMatches(const Condition& c, const QByteArray& k, bool isArray, const QByteArray* elements, qsizetype count) {
    // Needs the field present; the callers return false for a missing field before reaching here.
    switch (c.op) {
    case FilterOp::Equal: return k == c.key;
    case FilterOp::NotEqual: return k != c.key;
    case FilterOp::Less:
    case FilterOp::LessOrEqual:
    case FilterOp::Greater:
    case FilterOp::GreaterOrEqual: {
        // Range comparisons only hold between values of one type class, and never for NaN.
        if (k.isEmpty() || c.key.isEmpty() || k[0] != c.key[0]) return false;
        if (isNaNKey(k) || isNaNKey(c.key)) return false;
        const int cmp = compareBytes(k, c.key);
        if (c.op == FilterOp::Less) return cmp < 0;
        if (c.op == FilterOp::LessOrEqual) return cmp <= 0;
        if (c.op == FilterOp::Greater) return cmp > 0;
        return cmp >= 0;
    }
    case FilterOp::ArrayContains:
    case FilterOp::ArrayContainsAny:
        // Array operators fail on a non-array value even when the value itself equals an operand.
        if (!isArray) return false;
        for (qsizetype i = 0; i < count; ++i)
            if (c.op == FilterOp::ArrayContains ? elements[i] == c.key : c.keys.contains(elements[i])) return true;
        return false;
    case FilterOp::In: return c.keys.contains(k);
    case FilterOp::NotIn: {
        // A not-in list holding null matches no document at all; otherwise any present value whose
        // key is not listed matches.
        static const QByteArray nullKey = orderKey(QVariant());
        if (c.keys.contains(nullKey)) return false;
        return !c.keys.contains(k);
    }
    }
    return false;
}

// The key of a field's value; the document key comes from keyOf (computed only when it is asked for).
template <typename KeyOf>
QByteArray fieldKey(const FieldPath& field, const KeyOf& keyOf, const QVariantMap& data, bool& present) {
    // present is always true for the document key, so it never drops a document from ordering.
    if (field.isDocumentId()) {
        present = true;
        return keyOf();
    }
    const QVariant* v = field.find(data);
    present = v != nullptr;
    return present ? orderKey(*v) : QByteArray();
}

template <typename KeyOf>
bool conditionMatchesWith(const Condition& c, const KeyOf& keyOf, const QVariantMap& data) {
    // The document key is compared without the type-class check the range operators use for
    // fields, since both sides are document keys.
    if (c.field.isDocumentId()) {
        const QByteArray key = keyOf();
        switch (c.op) {
        case FilterOp::Equal: return key == c.key;
        case FilterOp::NotEqual: return key != c.key;
        case FilterOp::Less: return compareBytes(key, c.key) < 0;
        case FilterOp::LessOrEqual: return compareBytes(key, c.key) <= 0;
        case FilterOp::Greater: return compareBytes(key, c.key) > 0;
        case FilterOp::GreaterOrEqual: return compareBytes(key, c.key) >= 0;
        case FilterOp::In: return c.keys.contains(key);
        case FilterOp::NotIn: return !c.keys.contains(key);
        case FilterOp::ArrayContains:
        case FilterOp::ArrayContainsAny: return false;
        }
        return false;
    }
    const QVariant* v = c.field.find(data);
    if (!v) return false;  // every operator needs the field to exist
    const QByteArray k = orderKey(*v);
    // Element keys are built only for the array operators; every other operator uses the whole
    // value's key.
    const bool isArray = v->metaType().id() == QMetaType::QVariantList;
    QList<QByteArray> elements;
    if (isArray && (c.op == FilterOp::ArrayContains || c.op == FilterOp::ArrayContainsAny))
        for (const QVariant& element : *static_cast<const QVariantList*>(v->constData())) elements.append(orderKey(element));
    return keyMatches(c, k, isArray, elements.constData(), elements.size());
}

template <typename KeyOf>
bool filterMatchesWith(const QList<QList<Condition>>& disjuncts, const KeyOf& keyOf, const QVariantMap& data) {
    // The first AND-list whose conditions all hold decides; an empty AND-list passes at once.
    for (const auto& conj : disjuncts) {
        bool all = true;
        for (const Condition& c : conj) {
            if (!conditionMatchesWith(c, keyOf, data)) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}

template <typename KeyOf>
QList<QByteArray> sortKeysWith(const QList<Order>& orders, const KeyOf& keyOf, const QVariantMap& data) {
    QList<QByteArray> keys;
    keys.reserve(orders.size());
    for (const Order& o : orders) {
        bool present = false;
        QByteArray k = fieldKey(o.field, keyOf, data, present);
        // An ordered-by field the document lacks takes it out of the results, shown as an empty
        // key list.
        if (!present) return {};
        keys.append(std::move(k));
    }
    return keys;
}

}  // namespace

// Operators that pick exact keys or key sets; array-contains and array-contains-any count too.
bool Condition::isEqualityLike() const {
    return op == FilterOp::Equal || op == FilterOp::In || op == FilterOp::ArrayContains ||
           op == FilterOp::ArrayContainsAny;
}

bool Condition::isRange() const {
    return op == FilterOp::Less || op == FilterOp::LessOrEqual || op == FilterOp::Greater ||
           op == FilterOp::GreaterOrEqual;
}

// Not-equal and not-in count as inequalities besides the range operators, so their fields are also
// added to the ordering.
bool Condition::isInequality() const { return isRange() || op == FilterOp::NotEqual || op == FilterOp::NotIn; }

// Order of checks matters: the filter's conditions exist before the ordering is completed, the
// ordering before cursor keys are made, and cursors before the limitToLast swap.
QueryPlan QueryPlan::build(const Query& query) {
    QueryPlan plan;
    plan.m_group = query.collectionGroup;
    if (plan.m_group) {
        if (!ResourcePath::isValidId(query.collectionId)) invalid(u"Invalid collection id: "_s + query.collectionId);
        plan.m_collectionId = query.collectionId;
    } else {
        plan.m_parent = ResourcePath::parseCollection(query.collectionPath);
        plan.m_collectionId = plan.m_parent.lastSegment();
    }
    // -1 means no limit; limitToLast refuses -1 because it needs a count to take from the end.
    if (query.limit < -1 || (query.limitToLast && query.limit < 0))
        invalid(u"Invalid limit"_s);
    plan.m_limit = query.limit;

    // A query without a filter gets one empty AND-list, which every document passes.
    plan.m_disjuncts = query.filter ? toDnf(*query.filter, plan, plan.m_group, 0) : QList<QList<Condition>>{{}};

    // Ordering: the explicit order-bys, then each inequality field not yet ordered (by field
    // path), then the document key in the direction of the last order.
    for (const OrderBy& o : query.orderBy) {
        // A field named twice in the explicit order-bys is an invalid query.
        const FieldPath field = FieldPath::parse(o.field);
        for (const Order& existing : std::as_const(plan.m_orders))
            if (existing.field == field) invalid(u"Field ordered twice: "_s + o.field);
        plan.m_orders.append({field, o.descending});
    }
    // Inequality fields are gathered across every AND-list and sorted by their written form so the
    // ordering does not depend on clause order.
    QList<FieldPath> inequalityFields;
    for (const auto& conj : std::as_const(plan.m_disjuncts))
        for (const Condition& c : conj)
            if (c.isInequality() && !c.field.isDocumentId() && !inequalityFields.contains(c.field))
                inequalityFields.append(c.field);
    std::sort(inequalityFields.begin(), inequalityFields.end(),
              [](const FieldPath& a, const FieldPath& b) { return a.canonical() < b.canonical(); });
    // An explicit order on the document key stops all automatic additions, including the
    // inequality fields.
    bool hasKeyOrder = false;
    for (const Order& o : std::as_const(plan.m_orders)) hasKeyOrder = hasKeyOrder || o.field.isDocumentId();
    if (!hasKeyOrder) {
        // Example: orderedBy("x", true) with age > 5 gives x descending, age descending, then the
        // key descending; with no order-bys it gives age ascending, then the key ascending.
        const bool lastDescending = plan.m_orders.isEmpty() ? false : plan.m_orders.last().descending;
        for (const FieldPath& f : inequalityFields) {
            bool ordered = false;
            for (const Order& o : std::as_const(plan.m_orders)) ordered = ordered || o.field == f;
            if (!ordered) plan.m_orders.append({f, lastDescending});
        }
        plan.m_orders.append({FieldPath::documentId(), plan.m_orders.isEmpty() ? false : plan.m_orders.last().descending});
    }

    // A cursor may name fewer values than there are orders and then fixes only the leading ones;
    // more values than orders throws.
    auto cursorKeys = [&](const Cursor& cursor) {
        if (cursor.values.size() > plan.m_orders.size())
            invalid(u"Too many cursor values for the query's order"_s);
        QList<QByteArray> keys;
        for (qsizetype i = 0; i < cursor.values.size(); ++i) {
            const Order& o = plan.m_orders[i];
            const QVariant v = o.field.isDocumentId() ? documentIdValue(cursor.values[i], plan, plan.m_group)
                                                      : normalizeValue(cursor.values[i], false);
            keys.append(orderKey(v));
        }
        return keys;
    };
    // A missing cursor becomes an empty Cursor, whose empty key list means no bound.
    Cursor start = query.start.value_or(Cursor{});
    Cursor end = query.end.value_or(Cursor{});
    // A cursor that was given must hold a value, since no values would read as no bound.
    if (query.start && query.start->values.isEmpty()) invalid(u"A cursor needs at least one value"_s);
    if (query.end && query.end->values.isEmpty()) invalid(u"A cursor needs at least one value"_s);
    plan.m_startKeys = cursorKeys(start);
    plan.m_startInclusive = start.inclusive;
    plan.m_endKeys = cursorKeys(end);
    plan.m_endInclusive = end.inclusive;

    // Gives each field a slot: the index of its first segment in m_topLevelFields, shared by all
    // uses of that name; the document key gets -1. A nested path marks the plan as unable to be
    // judged from stored top-level keys alone.
    auto need = [&](const FieldPath& f) -> int {
        if (f.isDocumentId()) return -1;
        if (f.segments().size() != 1) plan.m_judgesStoredKeys = false;
        const QByteArray name = f.segments().first().toUtf8();
        qsizetype at = plan.m_topLevelFields.indexOf(name);
        if (at < 0) {
            at = plan.m_topLevelFields.size();
            plan.m_topLevelFields.append(name);
        }
        return static_cast<int>(at);
    };
    for (auto& conj : plan.m_disjuncts)
        for (Condition& c : conj) c.slot = need(c.field);
    // Order slots are assigned after the filter's, so a field used in both reuses one slot.
    for (Order& o : plan.m_orders) o.slot = need(o.field);
    // m_orderFields lists the ordered fields without the document key, in order; sortKeysStored
    // reads its keys in that same order.
    for (const Order& o : std::as_const(plan.m_orders))
        if (!o.field.isDocumentId()) plan.m_orderFields.append(o.field.segments().first().toUtf8());

    // Example: limitedToLast(2) over ascending a = 1, 2, 3 reads 3, 2 in the descending order, and
    // the caller reverses that into 2, 3.
    if (query.limitToLast) {
        // The last n of the order are the first n of the reversed order, read back reversed.
        for (Order& o : plan.m_orders) o.descending = !o.descending;
        std::swap(plan.m_startKeys, plan.m_endKeys);
        std::swap(plan.m_startInclusive, plan.m_endInclusive);
        plan.m_reverseResult = true;
    }
    return plan;
}

QByteArray QueryPlan::firstOrderLowKey(bool& inclusive) const {
    // The ascending-key lower bound of the first order field: the start cursor of an ascending
    // order, the end cursor of a descending one.
    const bool desc = m_orders.first().descending;
    // For a descending first order the end cursor holds the smaller key, so the bounds swap roles;
    // an empty key means no bound.
    const QList<QByteArray>& keys = desc ? m_endKeys : m_startKeys;
    inclusive = true;  // ties on the first field are settled by the later fields
    return keys.isEmpty() ? QByteArray() : keys.first();
}

QByteArray QueryPlan::firstOrderHighKey(bool& inclusive) const {
    const bool desc = m_orders.first().descending;
    const QList<QByteArray>& keys = desc ? m_startKeys : m_endKeys;
    inclusive = true;
    return keys.isEmpty() ? QByteArray() : keys.first();
}

// A document path needs at least a collection and an id. A group query looks only at the
// collection segment, e.g. "threads" in "users/u1/threads/t1"; a collection query needs the path
// to be the parent plus exactly one more segment.
bool QueryPlan::inScope(const ResourcePath& documentPath) const {
    if (documentPath.size() < 2) return false;
    if (m_group) return documentPath.segment(documentPath.size() - 2) == m_collectionId;
    if (documentPath.size() != m_parent.size() + 1) return false;
    for (int i = 0; i < m_parent.size(); ++i)
        if (documentPath.segment(i) != m_parent.segment(i)) return false;
    return true;
}

bool QueryPlan::conditionMatches(const Condition& c, const QString& path, const QVariantMap& data) {
    return conditionMatchesWith(c, [&] { return documentKey(path); }, data);
}

// fields is indexed by slot, one entry per top-level field of m_topLevelFields. Only the first
// AND-list that holds matters; then the sort keys are filled and checked against the cursors.
bool QueryPlan::matchesStored(const QList<StoredFieldKey>& fields, const QByteArray& documentKey,
                              QList<QByteArray>& sortKeys) const {
    bool any = false;
    for (const auto& conj : m_disjuncts) {
        bool all = true;
        for (const Condition& c : conj) {
            if (c.field.isDocumentId()) {
                all = keyMatches(c, documentKey, false, nullptr, 0);
            } else {
                const StoredFieldKey& f = fields[c.slot];
                // A missing field fails every field condition, the same rule conditionMatchesWith
                // keeps.
                all = f.present && keyMatches(c, f.key, f.isArray, f.elements.constData(), f.elementCount);
            }
            if (!all) break;
        }
        if (all) {
            any = true;
            break;
        }
    }
    if (!any) return false;
    // sortKeys is overwritten only for a document that passed the filter; callers should read it
    // only when this returns true.
    sortKeys.clear();
    for (const Order& o : m_orders) {
        if (o.field.isDocumentId()) {
            sortKeys.append(documentKey);
            continue;
        }
        const StoredFieldKey& f = fields[o.slot];
        // A missing order field rejects the document even though the filter passed.
        if (!f.present) return false;
        sortKeys.append(f.key);
    }
    return withinCursors(sortKeys);
}

// Unlike matchesStored, no filter is checked here; orderFieldKeys follows m_orderFields, so its
// own counter skips the document-key orders.
bool QueryPlan::sortKeysStored(const QList<StoredFieldKey>& orderFieldKeys, const QByteArray& documentKey,
                               QList<QByteArray>& sortKeys) const {
    sortKeys.clear();
    qsizetype next = 0;
    for (const Order& o : m_orders) {
        if (o.field.isDocumentId()) {
            sortKeys.append(documentKey);
            continue;
        }
        const StoredFieldKey& f = orderFieldKeys[next++];
        if (!f.present) return false;
        sortKeys.append(f.key);
    }
    return withinCursors(sortKeys);
}

bool QueryPlan::matchesFilter(const QString& path, const QVariantMap& data) const {
    return filterMatchesWith(m_disjuncts, [&] { return documentKey(path); }, data);
}

QList<QByteArray> QueryPlan::sortKeys(const QString& path, const QVariantMap& data) const {
    return sortKeysWith(m_orders, [&] { return documentKey(path); }, data);
}

// The document key is given ready-made; an empty result means the document does not match, lacks
// an order field or lies outside the cursors.
QList<QByteArray> QueryPlan::matchingSortKeys(const QByteArray& documentKey, const QVariantMap& data) const {
    const auto keyOf = [&] { return documentKey; };
    if (!filterMatchesWith(m_disjuncts, keyOf, data)) return {};
    QList<QByteArray> keys = sortKeysWith(m_orders, keyOf, data);
    if (keys.isEmpty() || !withinCursors(keys)) return {};
    return keys;
}

// Compares only as many positions as the shorter list has, so a cursor [5] over the orders age
// then key treats any age-5 document as equal to it.
int QueryPlan::compareKeys(const QList<QByteArray>& a, const QList<QByteArray>& b) const {
    const qsizetype n = std::min({a.size(), b.size(), m_orders.size()});
    for (qsizetype i = 0; i < n; ++i) {
        const int c = compareBytes(a[i], b[i]);
        // A descending order flips the byte comparison for that position only.
        if (c != 0) return m_orders[i].descending ? -c : c;
    }
    return 0;
}

// With startAt([5]) a document at age 5 passes; with startAfter([5]) it equals the cursor and,
// being exclusive, is cut.
bool QueryPlan::withinCursors(const QList<QByteArray>& keys) const {
    if (!m_startKeys.isEmpty()) {
        const int c = compareKeys(keys, m_startKeys);
        if (c < 0 || (c == 0 && !m_startInclusive)) return false;
    }
    if (!m_endKeys.isEmpty()) {
        const int c = compareKeys(keys, m_endKeys);
        if (c > 0 || (c == 0 && !m_endInclusive)) return false;
    }
    return true;
}

// The same checks as matchingSortKeys, but the document key is derived from the path and only when
// a condition or order needs it.
bool QueryPlan::matches(const QString& path, const QVariantMap& data) const {
    if (!matchesFilter(path, data)) return false;
    const QList<QByteArray> keys = sortKeys(path, data);
    if (keys.isEmpty()) return false;
    return withinCursors(keys);
}

}  // namespace docstore
