/*
 * Gives operator symbols for messages and adds where clauses, keeping the top-level filter a flat
 * AND.
 */
#include "docstore/query.h"

using namespace Qt::StringLiterals;

namespace docstore {

QString filterOpName(FilterOp op) {
    switch (op) {
    case FilterOp::Equal: return u"=="_s;
    case FilterOp::NotEqual: return u"!="_s;
    case FilterOp::Less: return u"<"_s;
    case FilterOp::LessOrEqual: return u"<="_s;
    case FilterOp::Greater: return u">"_s;
    case FilterOp::GreaterOrEqual: return u">="_s;
    case FilterOp::ArrayContains: return u"array-contains"_s;
    case FilterOp::ArrayContainsAny: return u"array-contains-any"_s;
    case FilterOp::In: return u"in"_s;
    case FilterOp::NotIn: return u"not-in"_s;
    }
    return u"?"_s;
}

// An existing AND gets the new clause appended; an OR or single condition is wrapped, so where(a
// OR b).where(c) becomes AND(OR(a, b), c).
Query Query::where(const Filter& f) const {
    Query q = *this;
    if (!q.filter) {
        q.filter = f;
    } else if (q.filter->kind == Filter::Kind::And) {
        q.filter->children.append(f);
    } else {
        q.filter = Filter::andOf({*q.filter, f});
    }
    return q;
}

}  // namespace docstore
