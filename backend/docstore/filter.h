#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace docstore {

enum class FilterOp {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    ArrayContains,
    ArrayContainsAny,
    In,
    NotIn,
};

QString filterOpName(FilterOp op);  // "==", "array-contains", ...

// A query condition: one field comparison, or an AND / OR of conditions.
struct Filter {
    enum class Kind { Field, And, Or };

    Kind kind = Kind::Field;
    QString field;  // dotted field path; "__name__" for the document key
    FilterOp op = FilterOp::Equal;
    QVariant value;
    QList<Filter> children;

    static Filter where(const QString& field, FilterOp op, const QVariant& value) {
        Filter f;
        f.field = field;
        f.op = op;
        f.value = value;
        return f;
    }
    static Filter andOf(const QList<Filter>& filters) {
        Filter f;
        f.kind = Kind::And;
        f.children = filters;
        return f;
    }
    static Filter orOf(const QList<Filter>& filters) {
        Filter f;
        f.kind = Kind::Or;
        f.children = filters;
        return f;
    }
};

}  // namespace docstore
