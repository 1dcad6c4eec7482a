// A query condition: one field comparison, or an AND / OR of conditions.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace plugins::cloud_firestore {

enum class Op {
    isEqualTo,
    isNotEqualTo,
    isLessThan,
    isLessThanOrEqualTo,
    isGreaterThan,
    isGreaterThanOrEqualTo,
    arrayContains,
    arrayContainsAny,
    whereIn,
    whereNotIn,
};

class Filter {
public:
    // field is a dotted path ("meta.level") or "__name__" for the document key.
    Filter(const QString& field, Op op, const QVariant& value);
    static Filter and_(const QList<Filter>& filters);
    static Filter or_(const QList<Filter>& filters);

    const QVariantMap& toWire() const { return _wire; }

private:
    Filter() = default;
    QVariantMap _wire;
};

}  // namespace plugins::cloud_firestore
