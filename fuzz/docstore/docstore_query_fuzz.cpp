// Random queries into the planner and the index-driven executor. Each query runs against a
// fixed store and must either be refused (invalid-argument, failed-precondition) or return
// exactly what a plain scan of every document with the same plan's matcher and order returns.
#include "docstore/document_store.h"
#include "docstore/query_plan.h"
#include "docstore/value.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

// Edge values of each kind the store holds: null, both booleans, integers around zero and the
// largest one, and doubles including negative zero, NaN and infinity. It also has strings, two
// timestamps, bytes, a reference, and arrays and maps, both empty and not. Both the seeded
// documents and the fuzzed queries draw from this list.
QVariantList valuePool() {
    return {QVariant(), false, true, QVariant::fromValue(qint64(-1)), QVariant::fromValue(qint64(0)), QVariant::fromValue(qint64(1)),
            QVariant::fromValue(qint64(2)), QVariant::fromValue(std::numeric_limits<qint64>::max()), 0.5, 1.0, -0.0,
            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), u""_s, u"a"_s, u"ab"_s, u"b"_s,
            u"\uF8FF"_s, u"\u00e9"_s, u"\U0001F600"_s, QVariant::fromValue(Timestamp{5, 0}), QVariant::fromValue(Timestamp{5, 1}),
            QByteArray("\x00\x01", 2), QVariant::fromValue(DocumentReference{u"items/d3"_s}),
            QVariantList{QVariant::fromValue(qint64(1)), u"a"_s}, QVariantList{}, QVariantMap{{u"x"_s, QVariant::fromValue(qint64(1))}},
            QVariantMap{}};
}

// Fields for filters and orderings: a nested path, the array field, the document key and one that
// no document has.
const QStringList kFields{u"a"_s, u"b"_s, u"c.d"_s, u"arr"_s, u"__name__"_s, u"missing"_s};

struct Doc {
    QString path;
    QVariantMap data;
};

struct World {
    QTemporaryDir dir;
    std::unique_ptr<DocumentStore> store;
    QList<Doc> docs;

    World() {
        int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        // The application object is made once per process, before the store is used.
        static QCoreApplication app(argc, argv);
        store = std::make_unique<DocumentStore>();
        store->open(dir.filePath(u"fuzz.sqlite"_s), {{u"items"_s, {u"a"_s, u"arr"_s}}});
        // The fixed seed means every run builds the same 60 documents, so a crashing input
        // reproduces.
        QRandomGenerator rng(7);
        const QVariantList pool = valuePool();
        auto pick = [&] { return pool.at(rng.bounded(static_cast<int>(pool.size()))); };
        QList<Write> writes;
        const QStringList parents{u"items"_s, u"users/u1/items"_s, u"users/u2/items"_s, u"users/u2/other"_s};
        for (int i = 0; i < 60; ++i) {
            // The first 30 go under items and the rest cycle through the other three parents: i =
            // 30, 31 and 32 land in users/u1/items, users/u2/items and users/u2/other.
            const QString parent = parents.at(i < 30 ? 0 : 1 + (i % 3));
            QVariantMap data;
            // Each field is present only some of the time: a with chance 4/5, b and c with 2/3,
            // and arr with 1/2.
            if (rng.bounded(5)) data.insert(u"a"_s, pick());
            if (rng.bounded(3)) data.insert(u"b"_s, pick());
            if (rng.bounded(3)) data.insert(u"c"_s, QVariantMap{{u"d"_s, pick()}});
            if (rng.bounded(2)) {
                QVariant e1 = pick(), e2 = pick();
                QVariantList arr;
                for (const QVariant& e : {e1, e2})
                    if (valueType(e) != ValueType::Array) arr.append(e);
                data.insert(u"arr"_s, arr);
            }
            const QString path = parent + u"/d"_s + QString::number(i);
            writes.append(Write::set(path, data));
            // The expected-result scan runs over this normalized copy, not over what the store
            // returns.
            docs.append({path, normalizeMap(data, false)});
        }
        store->commit(AuthContext::admin(), writes);
    }
};

World& world() {
    static World w;
    return w;
}

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Reads one byte per call. Past the end every choice is 0, so short inputs take the first
    // option. For example, byte 200 with bound 3 gives 2. A bound of 0 or 1 consumes no byte.
    int next(int bound) {
        if (bound <= 1) return 0;
        const int v = m_pos < m_size ? m_data[m_pos] : 0;
        ++m_pos;
        return v % bound;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

QVariant value(Bytes& in) {
    static const QVariantList pool = valuePool();
    return pool.at(in.next(static_cast<int>(pool.size())));
}

Filter filter(Bytes& in, int depth) {
    // Composites appear only at depths 0 and 1. At depth 2 the kind is 0, a leaf, which keeps
    // trees at most three levels deep.
    const int kind = depth < 2 ? in.next(5) : 0;
    if (kind == 3 || kind == 4) {
        QList<Filter> children;
        const int n = 1 + in.next(3);
        for (int i = 0; i < n; ++i) children.append(filter(in, depth + 1));
        return kind == 3 ? Filter::andOf(children) : Filter::orOf(children);
    }
    const auto op = static_cast<FilterOp>(in.next(10));
    const QString field = kFields.at(in.next(static_cast<int>(kFields.size())));
    // The document key is compared with document keys: a reference, or an id within the collection.
    auto pick = [&]() -> QVariant {
        if (field != u"__name__"_s) return value(in);
        const QString id = u"d"_s + QString::number(in.next(60));
        return in.next(2) ? QVariant(id) : QVariant::fromValue(DocumentReference{(in.next(2) ? u"items/"_s : u"users/u2/items/"_s) + id});
    };
    QVariant v;
    // These operators take a list of one to three values.
    if (op == FilterOp::In || op == FilterOp::NotIn || op == FilterOp::ArrayContainsAny) {
        QVariantList list;
        const int n = 1 + in.next(3);
        for (int i = 0; i < n; ++i) list.append(pick());
        v = list;
    } else {
        v = pick();
    }
    return Filter::where(field, op, v);
}

Query query(Bytes& in) {
    const int scope = in.next(3);
    // Scopes 0 and 1 query a single collection, and scope 2 is a group query over items.
    Query q = scope == 0 ? Query::collection(u"items"_s) : scope == 1 ? Query::collection(u"users/u2/items"_s) : Query::group(u"items"_s);
    if (in.next(3)) q = q.where(filter(in, 0));
    const int orders = in.next(3);
    for (int i = 0; i < orders; ++i) q = q.orderedBy(kFields.at(in.next(static_cast<int>(kFields.size()))), in.next(2));
    // Three times in four there is no limit (-1). Otherwise the limit is 0 to 7, taken from the
    // front two times in three and from the end otherwise.
    const int limit = in.next(4) ? -1 : in.next(8);
    if (limit >= 0) q = in.next(3) ? q.limitedTo(limit) : q.limitedToLast(limit);
    // A start cursor appears one time in four, sometimes with a document id after the value; an
    // end cursor also appears one time in four.
    if (!in.next(4)) {
        QVariantList values{value(in)};
        if (in.next(2)) values.append(QString(u"d"_s + QString::number(in.next(60))));
        q = in.next(2) ? q.startAt(values) : q.startAfter(values);
    }
    if (!in.next(4)) q = in.next(2) ? q.endAt({value(in)}) : q.endBefore({value(in)});
    return q;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    Bytes in(data, size);
    const Query q = query(in);
    QStringList got;
    try {
        for (const DocumentSnapshot& s : w.store->runQuery(AuthContext::admin(), q)) got.append(s.path);
    } catch (const Error& e) {
        // A refused query is accepted only as invalid-argument or failed-precondition; any other
        // error aborts.
        if (e.code() != ErrorCode::InvalidArgument && e.code() != ErrorCode::FailedPrecondition) std::abort();
        return 0;
    }
    const QueryPlan plan = QueryPlan::build(q);
    struct Row {
        QString path;
        QList<QByteArray> keys;
    };
    QList<Row> rows;
    // The expected result is every in-scope document that the plan matches, sorted by the plan's
    // keys, cut to the limit and reversed when the plan says so.
    for (const Doc& d : std::as_const(w.docs)) {
        if (!plan.inScope(ResourcePath::parse(d.path)) || !plan.matches(d.path, d.data)) continue;
        rows.append({d.path, plan.sortKeys(d.path, d.data)});
    }
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return plan.compareKeys(a.keys, b.keys) < 0; });
    if (plan.limit() >= 0 && rows.size() > plan.limit()) rows.resize(plan.limit());
    if (plan.reverseResult()) std::reverse(rows.begin(), rows.end());
    QStringList expected;
    for (const Row& r : std::as_const(rows)) expected.append(r.path);
    // A mismatch prints both path lists and aborts, so the fuzzer keeps the input.
    if (got != expected) {
        std::fprintf(stderr, "index result:  %s\nplain scan:    %s\n", qPrintable(got.join(u' ')), qPrintable(expected.join(u' ')));
        std::abort();
    }
    return 0;
}
