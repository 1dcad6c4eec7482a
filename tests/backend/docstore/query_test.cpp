// Queries against a small fixture whose values span every type, so operators, the cross-type
// order, ties and the index-driven paths (equality, ordered scan, whole collection) all show.
#include "store_fixture.h"

#include "docstore/query.h"

#include <functional>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

// Collection id of the fixture's items, shared by fillFixture and items() so both name the same
// collection.
const QString kItems = u"items"_s;

// Commits thirteen item documents whose v values cover null, bool, integer, double, timestamp,
// string, bytes, reference, list and map, plus four thread documents, in one admin commit. Items l
// and m have no v, so queries ordered or filtered on v leave them out. Each test calls this on its
// own fresh store before running its query.
void fillFixture(DocumentStore& store) {
    const QList<std::pair<QString, QVariantMap>> docs = {
        {u"a"_s, {{u"v"_s, i64(1)}, {u"tags"_s, QVariantList{u"x"_s, u"y"_s}}, {u"name"_s, u"apple"_s}, {u"n"_s, i64(3)}, {u"kind"_s, u"fruit"_s}}},
        {u"b"_s, {{u"v"_s, 2.5}, {u"tags"_s, QVariantList{u"y"_s}}, {u"name"_s, u"banana"_s}, {u"n"_s, i64(1)}, {u"kind"_s, u"fruit"_s}}},
        {u"c"_s, {{u"v"_s, u"two"_s}, {u"tags"_s, QVariantList{}}, {u"name"_s, u"cherry"_s}, {u"n"_s, i64(2)}, {u"kind"_s, u"fruit"_s},
                  {u"meta"_s, QVariantMap{{u"level"_s, i64(2)}}}}},
        {u"d"_s, {{u"v"_s, QVariant()}, {u"name"_s, u"quince"_s}, {u"n"_s, i64(2)}, {u"kind"_s, u"veg"_s}}},
        {u"e"_s, {{u"v"_s, true}, {u"tags"_s, QVariantList{u"z"_s, QVariantMap{{u"k"_s, i64(1)}}}}, {u"name"_s, u"quark"_s}, {u"n"_s, i64(2)},
                  {u"kind"_s, u"veg"_s}, {u"meta"_s, QVariantMap{{u"level"_s, 2.0}}}}},
        {u"f"_s, {{u"v"_s, ts(100)}, {u"name"_s, u"qa"_s}, {u"kind"_s, u"veg"_s}}},
        {u"g"_s, {{u"v"_s, 1.0}, {u"name"_s, u"r"_s}, {u"n"_s, i64(3)}}},
        {u"h"_s, {{u"v"_s, QVariantList{i64(1), i64(2)}}, {u"name"_s, u"q"_s}, {u"n"_s, i64(1)}}},
        {u"i"_s, {{u"v"_s, QVariantMap{{u"a"_s, i64(1)}}}, {u"name"_s, u"q\uF8FF"_s}}},
        {u"j"_s, {{u"v"_s, QByteArray("\x01", 1)}, {u"name"_s, u"Quiet"_s}}},
        {u"k"_s, {{u"v"_s, ref(u"items/a"_s)}, {u"name"_s, u"r\u00e9"_s}}},
        {u"l"_s, {{u"name"_s, u"\U0001F600"_s}}},  // beyond the BMP: after U+F8FF in UTF-8, before it in UTF-16
        {u"m"_s, {{u"name"_s, u"\uFB01"_s}}},
    };
    // All seventeen writes are gathered here and committed once at the end.
    QList<Write> writes;
    for (const auto& [id, data] : docs) writes.append(Write::set(kItems + u'/' + id, data));
    // The same collection id elsewhere, for group queries.
    writes.append(Write::set(u"users/u1/threads/x"_s, {{u"isPublic"_s, true}, {u"createdAt"_s, i64(2)}, {u"title"_s, u"b"_s}}));
    // y has createdAt 1, below x's 2, so ordering by createdAt gives y, x while path order gives
    // x, y; the expected lists show which order the store used.
    writes.append(Write::set(u"users/u2/threads/y"_s, {{u"isPublic"_s, true}, {u"createdAt"_s, i64(1)}, {u"title"_s, u"a"_s}}));
    // z is not public, so group queries filtering on isPublic skip it, while the unfiltered group
    // query still returns it.
    writes.append(Write::set(u"users/u2/threads/z"_s, {{u"isPublic"_s, false}, {u"createdAt"_s, i64(0)}, {u"title"_s, u"c"_s}}));
    // The collection id threadsNot only begins with threads, so a group query must match the whole
    // segment. Its createdAt 5 is the largest, so a match would come first in
    // collection_group_limit.
    writes.append(Write::set(u"users/u2/threadsNot/w"_s, {{u"isPublic"_s, true}, {u"createdAt"_s, i64(5)}, {u"title"_s, u"d"_s}}));
    store.commit(AuthContext::admin(), writes);
}

// Builds a new query on the items collection on every call, so each case starts without filters.
Query items() { return Query::collection(kItems); }

// One expected result: name becomes the gtest parameter name, so it must be a unique identifier of
// letters, digits and underscores. query is built lazily inside the test body, after the fixture
// is filled. ids lists the expected document ids in order.
struct QueryCase {
    const char* name;
    std::function<Query()> query;
    QStringList ids;
};

// gtest prints parameters with PrintTo in failure messages; printing only the name keeps the
// std::function out of them.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

Filter W(const QString& f, FilterOp op, const QVariant& v) { return Filter::where(f, op, v); }

class QueryCases : public StoreTest, public ::testing::WithParamInterface<QueryCase> {};

// Comparing whole id lists checks both which documents match and their order.
TEST_P(QueryCases, ReturnsExactlyTheExpectedDocumentsInOrder) {
    fillFixture(*store);
    const QueryCase& c = GetParam();
    QStringList ids;
    for (const DocumentSnapshot& s : store->runQuery(AuthContext::admin(), c.query())) ids.append(s.id());
    EXPECT_EQ(ids, c.ids) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Operators, QueryCases,
    ::testing::Values(
        QueryCase{"equal_int_matches_equal_double", [] { return items().where(u"v"_s, FilterOp::Equal, 1); }, {u"a"_s, u"g"_s}},
        QueryCase{"equal_null", [] { return items().where(u"v"_s, FilterOp::Equal, QVariant()); }, {u"d"_s}},
        QueryCase{"equal_map_deep", [] { return items().where(u"v"_s, FilterOp::Equal, QVariantMap{{u"a"_s, 1.0}}); }, {u"i"_s}},
        QueryCase{"not_equal_orders_by_field_across_types",
                  [] { return items().where(u"v"_s, FilterOp::NotEqual, i64(1)); },
                  {u"d"_s, u"e"_s, u"b"_s, u"f"_s, u"c"_s, u"j"_s, u"k"_s, u"h"_s, u"i"_s}},
        QueryCase{"greater_stays_within_numbers", [] { return items().where(u"v"_s, FilterOp::Greater, 1); }, {u"b"_s}},
        QueryCase{"greater_or_equal_ties_by_key", [] { return items().where(u"v"_s, FilterOp::GreaterOrEqual, 1); },
                  {u"a"_s, u"g"_s, u"b"_s}},
        QueryCase{"less", [] { return items().where(u"v"_s, FilterOp::Less, 2.5); }, {u"a"_s, u"g"_s}},
        QueryCase{"less_or_equal_stays_within_strings", [] { return items().where(u"v"_s, FilterOp::LessOrEqual, u"two"_s); }, {u"c"_s}},
        QueryCase{"timestamp_range", [] { return items().where(u"v"_s, FilterOp::Less, ts(100, 1)); }, {u"f"_s}},
        QueryCase{"array_contains", [] { return items().where(u"tags"_s, FilterOp::ArrayContains, u"y"_s); }, {u"a"_s, u"b"_s}},
        QueryCase{"array_contains_map", [] { return items().where(u"tags"_s, FilterOp::ArrayContains, QVariantMap{{u"k"_s, i64(1)}}); }, {u"e"_s}},
        QueryCase{"array_contains_any", [] { return items().where(u"tags"_s, FilterOp::ArrayContainsAny, QVariantList{u"x"_s, u"z"_s}); },
                  {u"a"_s, u"e"_s}},
        QueryCase{"in", [] { return items().where(u"n"_s, FilterOp::In, QVariantList{1, 3}); }, {u"a"_s, u"b"_s, u"g"_s, u"h"_s}},
        QueryCase{"not_in_skips_missing_fields", [] { return items().where(u"kind"_s, FilterOp::NotIn, QVariantList{u"fruit"_s}); },
                  {u"d"_s, u"e"_s, u"f"_s}},
        QueryCase{"not_in_with_null_matches_nothing", [] { return items().where(u"kind"_s, FilterOp::NotIn, QVariantList{QVariant()}); }, {}},
        QueryCase{"nested_field_numeric_equality", [] { return items().where(u"meta.level"_s, FilterOp::Equal, 2); }, {u"c"_s, u"e"_s}},
        QueryCase{"or_inside_and",
                  [] {
                      // kind fruit keeps a, b and c; a passes through its tag x, b through n 1,
                      // and c has n 2 and no tags, so it drops out.
                      return items().where(Filter::andOf({W(u"kind"_s, FilterOp::Equal, u"fruit"_s),
                                                          Filter::orOf({W(u"n"_s, FilterOp::Equal, 1), W(u"tags"_s, FilterOp::ArrayContains, u"x"_s)})}));
                  },
                  {u"a"_s, u"b"_s}},
        QueryCase{"or_of_ands_with_order",
                  [] {
                      // The and branch matches d and e, and the or adds g. Descending by name (r,
                      // quince, quark) gives g, d, e.
                      return items()
                          .where(Filter::orOf({Filter::andOf({W(u"kind"_s, FilterOp::Equal, u"veg"_s), W(u"n"_s, FilterOp::Equal, 2)}),
                                               W(u"name"_s, FilterOp::Equal, u"r"_s)}))
                          .orderedBy(u"name"_s, true);
                  },
                  {u"g"_s, u"d"_s, u"e"_s}},
        QueryCase{"order_across_types", [] { return items().orderedBy(u"v"_s); },
                  {u"d"_s, u"e"_s, u"a"_s, u"g"_s, u"b"_s, u"f"_s, u"c"_s, u"j"_s, u"k"_s, u"h"_s, u"i"_s}},
        QueryCase{"strings_by_utf8_bytes", [] { return items().where(u"name"_s, FilterOp::GreaterOrEqual, u"r"_s).orderedBy(u"name"_s); },
                  {u"g"_s, u"k"_s, u"m"_s, u"l"_s}},
        QueryCase{"prefix_range",
                  [] {
                      return items()
                          .where(u"name"_s, FilterOp::GreaterOrEqual, u"q"_s)
                          .where(u"name"_s, FilterOp::LessOrEqual, u"q\uF8FF"_s)
                          .orderedBy(u"name"_s);
                  },
                  {u"h"_s, u"f"_s, u"e"_s, u"d"_s, u"i"_s}},
        QueryCase{"limit_with_ties_descending", [] { return items().orderedBy(u"n"_s, true).limitedTo(3); }, {u"g"_s, u"a"_s, u"e"_s}},
        QueryCase{"limit_with_ties_two_orders", [] { return items().orderedBy(u"n"_s, true).orderedBy(u"name"_s).limitedTo(4); },
                  {u"a"_s, u"g"_s, u"c"_s, u"e"_s}},
        QueryCase{"limit_to_last", [] { return items().orderedBy(u"n"_s).limitedToLast(2); }, {u"a"_s, u"g"_s}},
        QueryCase{"start_after_and_end_at", [] { return items().orderedBy(u"n"_s).startAfter({1}).endAt({2, u"d"_s}); },
                  {u"c"_s, u"d"_s}},
        QueryCase{"end_before_descending", [] { return items().orderedBy(u"n"_s, true).endBefore({2}); }, {u"g"_s, u"a"_s}},
        QueryCase{"whole_collection_by_id_limited", [] { return items().limitedTo(3); }, {u"a"_s, u"b"_s, u"c"_s}},
        QueryCase{"document_key_filter", [] { return items().where(u"__name__"_s, FilterOp::GreaterOrEqual, ref(u"items/k"_s)); },
                  {u"k"_s, u"l"_s, u"m"_s}},
        QueryCase{"unknown_field_matches_nothing", [] { return items().where(u"nope"_s, FilterOp::Equal, 1); }, {}},
        QueryCase{"collection_group", [] { return Query::group(u"threads"_s).where(u"isPublic"_s, FilterOp::Equal, true).orderedBy(u"createdAt"_s); },
                  {u"y"_s, u"x"_s}},
        QueryCase{"collection_group_post_filter_on_unindexed_field",
                  [] { return Query::group(u"threads"_s).where(u"isPublic"_s, FilterOp::Equal, true).where(u"title"_s, FilterOp::Equal, u"b"_s); },
                  {u"x"_s}},
        QueryCase{"collection_group_limit", [] { return Query::group(u"threads"_s).orderedBy(u"createdAt"_s, true).limitedTo(1); }, {u"x"_s}},
        QueryCase{"collection_group_all_by_path", [] { return Query::group(u"threads"_s); }, {u"x"_s, u"y"_s, u"z"_s}}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

// code defaults to InvalidArgument; only cases that need a group index override it, with
// FailedPrecondition.
struct BadQuery {
    const char* name;
    std::function<Query()> query;
    ErrorCode code = ErrorCode::InvalidArgument;
};

void PrintTo(const BadQuery& c, std::ostream* os) { *os << c.name; }

class BadQueries : public StoreTest, public ::testing::WithParamInterface<BadQuery> {};

// A query that runs without throwing reaches FAIL and fails the case. An Error fails it only when
// its code differs from the expected one.
TEST_P(BadQueries, FailWithTheirCode) {
    fillFixture(*store);
    try {
        store->runQuery(AuthContext::admin(), GetParam().query());
        FAIL() << "query ran";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), GetParam().code) << e.what();
    }
}

// document_path names a document, not a collection (items then a). too_many_cursor_values has one
// order field, so its cursor can hold at most that field's value and the document key, two values,
// not three. limit_to_last_without_limit sets the flag directly on the query, so it has no limit.
INSTANTIATE_TEST_SUITE_P(
    Checks, BadQueries,
    ::testing::Values(BadQuery{"document_path", [] { return Query::collection(u"items/a"_s); }},
                      BadQuery{"in_needs_list", [] { return items().where(u"n"_s, FilterOp::In, 1); }},
                      BadQuery{"in_empty", [] { return items().where(u"n"_s, FilterOp::In, QVariantList{}); }},
                      BadQuery{"too_many_cursor_values", [] { return items().orderedBy(u"n"_s).startAt({1, u"a"_s, 3}); }},
                      BadQuery{"empty_field", [] { return items().where(u""_s, FilterOp::Equal, 1); }},
                      BadQuery{"limit_to_last_without_limit", [] { Query q = items(); q.limitToLast = true; return q; }},
                      // Only configured fields are indexed across a collection group.
                      BadQuery{"group_filter_without_group_index", [] { return Query::group(u"threads"_s).where(u"title"_s, FilterOp::Equal, u"b"_s); },
                               ErrorCode::FailedPrecondition},
                      BadQuery{"group_order_without_group_index", [] { return Query::group(u"threads"_s).orderedBy(u"title"_s); },
                               ErrorCode::FailedPrecondition}),
    [](const ::testing::TestParamInfo<BadQuery>& info) { return std::string(info.param.name); });

}  // namespace
