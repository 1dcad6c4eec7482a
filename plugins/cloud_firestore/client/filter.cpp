/*
 * Builds the wire form of query conditions as plain maps. A comparison is a map of field, operator
 * text and value. An AND or OR puts the wire maps of its parts in a list under one key, so filters
 * nest to any depth and Query sends them as they are.
 */
#include "plugins/cloud_firestore/client/filter.h"

#include "plugins/cloud_firestore/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::cloud_firestore {

namespace {
QString opName(Op op) {
    switch (op) {
    case Op::isEqualTo: return u"=="_s;
    case Op::isNotEqualTo: return u"!="_s;
    case Op::isLessThan: return u"<"_s;
    case Op::isLessThanOrEqualTo: return u"<="_s;
    case Op::isGreaterThan: return u">"_s;
    case Op::isGreaterThanOrEqualTo: return u">="_s;
    case Op::arrayContains: return u"array-contains"_s;
    case Op::arrayContainsAny: return u"array-contains-any"_s;
    case Op::whereIn: return u"in"_s;
    case Op::whereNotIn: return u"not-in"_s;
    }
    // Reached only for a value outside the enum, which yields an empty operator name.
    return {};
}

QVariantList wires(const QList<Filter>& filters) {
    QVariantList out;
    for (const Filter& f : filters) out.append(f.toWire());
    return out;
}
}  // namespace

Filter::Filter(const QString& field, Op op, const QVariant& value)
    : _wire{{kFieldKey, field}, {kOpKey, opName(op)}, {kValueKey, value}} {}

Filter Filter::and_(const QList<Filter>& filters) {
    Filter f;
    f._wire.insert(kAndKey, wires(filters));
    return f;
}

Filter Filter::or_(const QList<Filter>& filters) {
    Filter f;
    f._wire.insert(kOrKey, wires(filters));
    return f;
}

}  // namespace plugins::cloud_firestore
