#include "docstore/composite_index.h"

#include "docstore/error.h"
#include "docstore/query_plan.h"
#include "docstore/resource_path.h"
#include "docstore/value_codec.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace docstore {

namespace {

constexpr qsizetype kMaxComponentKey = 1024;  // longer keys are cut (and the entry ends there)
constexpr qsizetype kMaxWalks = 64;            // combinations of in / array-contains-any values

[[noreturn]] void invalid(const QString& message) { throw Error(ErrorCode::InvalidArgument, message); }

QByteArray inverted(const QByteArray& bytes) {
    QByteArray out = bytes;
    for (char& c : out) c = static_cast<char>(~static_cast<unsigned char>(c));
    return out;
}

// The cursor keys as order parts in the plan's directions; false when one was cut or is the
// document key, which the entries do not hold (the bound then stops before it, which only widens it).
bool cursorPart(const QList<QByteArray>& keys, const QList<Order>& orders, QByteArray& out) {
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (orders[i].field.isDocumentId()) return false;
        bool cut = false;
        QByteArray part;
        composite_key::append(part, keys[i], orders[i].descending, &cut);
        if (cut) return false;
        out += part;
    }
    return true;
}

}  // namespace

namespace composite_key {

void append(QByteArray& out, QByteArrayView key, bool descending, bool* cut) {
    const qsizetype start = out.size();
    const bool tooLong = key.size() > kMaxComponentKey;
    const QByteArrayView kept = tooLong ? key.first(kMaxComponentKey) : key;
    out.reserve(out.size() + kept.size() + 4);
    for (const char c : kept) {
        out.append(c);
        if (c == '\0') out.append('\xFF');  // a zero inside the value sorts above the terminator
    }
    out.append('\0');
    out.append(tooLong ? '\x02' : '\x01');  // a cut value sorts after the exact value it starts with
    if (descending)
        for (qsizetype i = start; i < out.size(); ++i) out[i] = static_cast<char>(~static_cast<unsigned char>(out[i]));
    if (cut) *cut = tooLong;
}

QByteArray successor(const QByteArray& prefix) {
    QByteArray out = prefix;
    while (!out.isEmpty() && static_cast<unsigned char>(out.back()) == 0xFF) out.chop(1);
    if (out.isEmpty()) return out;
    out.back() = static_cast<char>(static_cast<unsigned char>(out.back()) + 1);
    return out;
}

}  // namespace composite_key

QString CompositeIndex::describe() const {
    QStringList orderParts;
    for (const auto& [field, descending] : orders) orderParts.append(field + (descending ? u" desc"_s : u" asc"_s));
    return collectionId + u'|' + equalities.join(u',') + u'|' + orderParts.join(u',');
}

CompositeIndexes defaultCompositeIndexes() {
    const std::pair<QString, bool> pinned{u"isPinned"_s, true}, created{u"createdAt"_s, true};
    // Each index costs every new thread (and every change of its fields) an entry per owner or
    // member, about a tenth more time to store a thread. Only the side bar's recent threads, asked
    // at every start and again after every change, get them; the search page's newest-first lists
    // (asked when the page opens) read their few hundred candidates as before.
    return {
        // owned or joined, not incognito, pinned first, newest first
        {u"threads"_s, {u"userId"_s, u"isIncognito"_s}, {pinned, created}},
        {u"threads"_s, {u"[]members"_s, u"isIncognito"_s}, {pinned, created}},
    };
}

CompiledComposite::CompiledComposite(const CompositeIndex& index) : m_definition(index) {
    if (!ResourcePath::isValidId(index.collectionId)) invalid(u"Invalid collection id: "_s + index.collectionId);
    if (index.equalities.isEmpty()) invalid(u"A composite index needs an equality field"_s);
    int arrays = 0;
    for (const QString& e : index.equalities) {
        Equality eq;
        eq.arrayContains = e.startsWith(u"[]"_s);
        eq.field = FieldPath::parse(eq.arrayContains ? e.mid(2) : e);
        if (eq.field.isDocumentId()) invalid(u"The document key is not a composite index field"_s);
        eq.name = (eq.arrayContains ? u"[]"_s : QString()) + eq.field.canonical();
        for (const Equality& other : std::as_const(m_equalities))
            if (other.name == eq.name) invalid(u"Field named twice in a composite index: "_s + e);
        arrays += eq.arrayContains ? 1 : 0;
        m_equalities.append(eq);
    }
    if (arrays > 1) invalid(u"A composite index holds at most one array-contains field"_s);
    for (const auto& [name, descending] : index.orders) {
        const FieldPath field = FieldPath::parse(name);
        if (field.isDocumentId()) invalid(u"The document key orders every composite index last"_s);
        for (const OrderField& other : std::as_const(m_orders))
            if (other.field == field) invalid(u"Field ordered twice in a composite index: "_s + name);
        m_orders.append({field, descending});
    }
    m_orders.append({FieldPath::documentId(), m_orders.isEmpty() ? false : m_orders.last().descending});
}

std::vector<std::pair<QByteArray, QByteArray>> CompiledComposite::entries(const QVariantMap& data) const {
    QList<QByteArray> equalityParts{QByteArray()};
    for (const Equality& e : m_equalities) {
        const QVariant* v = e.field.find(data);
        if (!v) return {};
        QList<QByteArray> keys;
        if (e.arrayContains) {
            if (v->metaType().id() != QMetaType::QVariantList) return {};
            for (const QVariant& element : *static_cast<const QVariantList*>(v->constData())) keys.append(orderKey(element));
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            if (keys.isEmpty()) return {};
        } else {
            keys.append(orderKey(*v));
        }
        QList<QByteArray> next;
        next.reserve(equalityParts.size() * keys.size());
        for (const QByteArray& part : std::as_const(equalityParts))
            for (const QByteArray& k : std::as_const(keys)) {
                QByteArray combined = part;
                composite_key::append(combined, k, false);
                next.append(std::move(combined));
            }
        equalityParts = std::move(next);
    }
    QByteArray order;
    bool cut = false;
    for (const OrderField& o : m_orders) {
        if (o.field.isDocumentId()) continue;  // ties are read whole and ordered by their paths
        const QVariant* v = o.field.find(data);
        if (!v) return {};
        if (!cut) composite_key::append(order, orderKey(*v), o.descending, &cut);
    }
    std::vector<std::pair<QByteArray, QByteArray>> out;
    out.reserve(static_cast<size_t>(equalityParts.size()));
    for (QByteArray& part : equalityParts) out.emplace_back(std::move(part), order);
    return out;
}

std::optional<CompiledComposite::Walk> CompiledComposite::walkFor(const QueryPlan& plan, const QList<Condition>& conjunction) const {
    if (!plan.isGroup() || plan.collectionId() != collectionId()) return std::nullopt;
    // The plan's whole order (its last entry is the document key) must be the index's, or its reverse.
    const QList<Order>& orders = plan.orders();
    if (orders.size() != m_orders.size()) return std::nullopt;
    const bool reversed = orders.first().descending != m_orders.first().descending;
    for (qsizetype i = 0; i < orders.size(); ++i)
        if (!(orders[i].field == m_orders[i].field) || (orders[i].descending != m_orders[i].descending) != reversed)
            return std::nullopt;
    // Every equality condition of the branch names a field of the index, and every field has one.
    auto nameOf = [](const Condition& c) {
        const bool arrayOp = c.op == FilterOp::ArrayContains || c.op == FilterOp::ArrayContainsAny;
        return (arrayOp ? u"[]"_s : QString()) + c.field.canonical();
    };
    for (const Condition& c : conjunction) {
        if (!c.isEqualityLike() || c.field.isDocumentId()) continue;
        const QString name = nameOf(c);
        if (std::none_of(m_equalities.cbegin(), m_equalities.cend(), [&](const Equality& e) { return e.name == name; }))
            return std::nullopt;
    }
    Walk walk;
    walk.entriesProveFilter = true;
    QStringList named;
    for (const Condition& c : conjunction) {
        const bool cut = c.key.size() > kMaxComponentKey ||
                         std::any_of(c.keys.cbegin(), c.keys.cend(), [](const QByteArray& k) { return k.size() > kMaxComponentKey; });
        if (!c.isEqualityLike() || c.field.isDocumentId() || cut || named.contains(nameOf(c))) walk.entriesProveFilter = false;
        else named.append(nameOf(c));
    }
    walk.equalityKeys = {QByteArray()};
    for (const Equality& e : m_equalities) {
        const Condition* found = nullptr;
        for (const Condition& c : conjunction)
            if (!found && c.isEqualityLike() && !c.field.isDocumentId() && nameOf(c) == e.name) found = &c;
        if (!found) return std::nullopt;
        const bool many = found->op == FilterOp::In || found->op == FilterOp::ArrayContainsAny;
        const QList<QByteArray> keys = many ? found->keys : QList<QByteArray>{found->key};
        QList<QByteArray> next;
        for (const QByteArray& part : std::as_const(walk.equalityKeys))
            for (const QByteArray& k : keys) {
                QByteArray combined = part;
                composite_key::append(combined, k, false);
                next.append(std::move(combined));
            }
        if (next.size() > kMaxWalks) return std::nullopt;
        walk.equalityKeys = std::move(next);
    }
    // The cursors as a range of order parts in the plan's order: [lo, hi).
    QByteArray lo, hi;
    if (!plan.startKeys().isEmpty()) {
        const bool exact = cursorPart(plan.startKeys(), orders, lo);
        if (exact && !plan.startInclusive()) {
            lo = composite_key::successor(lo);  // past every entry that starts with the cursor
            if (lo.isEmpty()) return std::nullopt;
        }
    }
    if (!plan.endKeys().isEmpty()) {
        QByteArray end;
        const bool exact = cursorPart(plan.endKeys(), orders, end);
        hi = (exact && !plan.endInclusive()) ? end : composite_key::successor(end);
        if (hi.isEmpty() && !end.isEmpty()) return std::nullopt;
    }
    walk.descending = reversed;
    if (!reversed) {
        walk.lo = lo;
        walk.hi = hi;
    } else {
        // The stored parts are the plan's inverted: an order at or after lo in the plan's order is
        // one below the successor of lo inverted; one before hi is at or above hi inverted's successor.
        if (!hi.isEmpty()) {
            walk.lo = composite_key::successor(inverted(hi));
            if (walk.lo.isEmpty()) return std::nullopt;
        }
        if (!lo.isEmpty()) walk.hi = composite_key::successor(inverted(lo));
    }
    return walk;
}

}  // namespace docstore
