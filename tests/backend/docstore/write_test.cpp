// Writes: field transforms, merges, update of a missing document, and the limits that reject a
// call as a whole (nothing of the batch is written).
#include "store_fixture.h"

#include "docstore/value_codec.h"

#include <QDebug>
#include <QPoint>
#include <QSet>
#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

const QString kDoc = u"users/u1/items/doc"_s;

// One row of the table: the document as seeded, the write applied over it, and the document
// expected afterwards. write is a function so each Write is built when the test runs, not while
// the static table is made.
struct TransformCase {
    const char* name;
    QVariantMap initial;
    std::function<Write()> write;
    QVariantMap expected;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.name; }

class Transforms : public StoreTest, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(Transforms, LeaveTheExpectedDocument) {
    const TransformCase& c = GetParam();
    // initial is written with a plain set, so even an empty map creates the document and the
    // update writes in the cases find it.
    put(kDoc, c.initial);
    store->commit(AuthContext::admin(), {c.write()});
    const QVariantMap got = read(kDoc);
    // On failure the whole document read back is printed after the case name.
    EXPECT_TRUE(documentsIdentical(got, c.expected)) << c.name << ": " << QDebug::toString(got).toStdString();
}

// A map holding an array, used to show that arrayRemove matches map elements by content.
const QVariantMap kEntry{{u"x"_s, i64(1)}, {u"y"_s, QVariantList{u"a"_s, u"b"_s}}};

// Each case name states the expected outcome. For example, increment_saturates starts at max-1,
// adds 5 and expects max, not a wrapped value. array_union_is_idempotent adds a, b, b to [a] and
// expects [a, b]. merge_fields_write_only_the_named_fields sends a=2 and b=2 but names only b, so
// a stays 1.
INSTANTIATE_TEST_SUITE_P(
    FieldValues, Transforms,
    ::testing::Values(
        TransformCase{"increment_missing_field_starts_at_operand", {}, [] { return Write::update(kDoc, {{u"count"_s, fv(FieldValue::increment(2))}}); },
                      {{u"count"_s, i64(2)}}},
        TransformCase{"increment_integer_stays_integer", {{u"count"_s, i64(40)}},
                      [] { return Write::update(kDoc, {{u"count"_s, fv(FieldValue::increment(2))}}); }, {{u"count"_s, i64(42)}}},
        TransformCase{"increment_by_double_gives_double", {{u"count"_s, i64(1)}},
                      [] { return Write::update(kDoc, {{u"count"_s, fv(FieldValue::increment(0.5))}}); }, {{u"count"_s, 1.5}}},
        TransformCase{"increment_saturates", {{u"count"_s, i64(std::numeric_limits<qint64>::max() - 1)}},
                      [] { return Write::update(kDoc, {{u"count"_s, fv(FieldValue::increment(5))}}); },
                      {{u"count"_s, i64(std::numeric_limits<qint64>::max())}}},
        TransformCase{"increment_replaces_text", {{u"count"_s, u"x"_s}},
                      [] { return Write::update(kDoc, {{u"count"_s, fv(FieldValue::increment(3))}}); }, {{u"count"_s, i64(3)}}},
        TransformCase{"array_union_is_idempotent", {{u"ids"_s, QVariantList{u"a"_s}}},
                      [] { return Write::update(kDoc, {{u"ids"_s, fv(FieldValue::arrayUnion({u"a"_s, u"b"_s, u"b"_s}))}}); },
                      {{u"ids"_s, QVariantList{u"a"_s, u"b"_s}}}},
        TransformCase{"array_union_on_missing_field", {},
                      [] { return Write::setMerge(kDoc, {{u"ids"_s, fv(FieldValue::arrayUnion({u"a"_s}))}}); },
                      {{u"ids"_s, QVariantList{u"a"_s}}}},
        TransformCase{"array_remove_of_equal_map", {{u"files"_s, QVariantList{kEntry, QVariantMap{{u"x"_s, i64(2)}}, kEntry}}},
                      [] {
                          // Same content, built separately and with the keys given in another order.
                          QVariantMap equal;
                          // y goes in before x, and x is the double 1.0 where kEntry holds i64(1).
                          // The case expects removal to treat these as equal: both copies of
                          // kEntry go, and only {x: 2} is left.
                          equal.insert(u"y"_s, QVariantList{u"a"_s, u"b"_s});
                          equal.insert(u"x"_s, 1.0);
                          return Write::update(kDoc, {{u"files"_s, fv(FieldValue::arrayRemove({equal}))}});
                      },
                      {{u"files"_s, QVariantList{QVariantMap{{u"x"_s, i64(2)}}}}}},
        TransformCase{"array_remove_keeps_unequal_map", {{u"files"_s, QVariantList{kEntry}}},
                      [] { return Write::update(kDoc, {{u"files"_s, fv(FieldValue::arrayRemove({QVariantMap{{u"x"_s, i64(1)}}}))}}); },
                      {{u"files"_s, QVariantList{kEntry}}}},
        TransformCase{"delete_field_and_dotted_update", {{u"a"_s, QVariantMap{{u"b"_s, i64(1)}, {u"c"_s, i64(2)}}}, {u"gone"_s, true}},
                      [] { return Write::update(kDoc, {{u"gone"_s, fv(FieldValue::deleteField())}, {u"a.c"_s, i64(3)}, {u"a.d.e"_s, u"new"_s}}); },
                      {{u"a"_s, QVariantMap{{u"b"_s, i64(1)}, {u"c"_s, i64(3)}, {u"d"_s, QVariantMap{{u"e"_s, u"new"_s}}}}}}},
        TransformCase{"merge_keeps_other_nested_fields", {{u"a"_s, QVariantMap{{u"b"_s, i64(1)}}}, {u"keep"_s, i64(1)}},
                      [] { return Write::setMerge(kDoc, {{u"a"_s, QVariantMap{{u"c"_s, i64(2)}}}}); },
                      {{u"a"_s, QVariantMap{{u"b"_s, i64(1)}, {u"c"_s, i64(2)}}}, {u"keep"_s, i64(1)}}},
        TransformCase{"merge_fields_write_only_the_named_fields", {{u"a"_s, i64(1)}, {u"b"_s, i64(1)}},
                      [] { return Write::setMerge(kDoc, {{u"a"_s, i64(2)}, {u"b"_s, i64(2)}}, {u"b"_s}); },
                      {{u"a"_s, i64(1)}, {u"b"_s, i64(2)}}},
        TransformCase{"set_replaces_and_keeps_types", {{u"old"_s, true}},
                      [] { return Write::set(kDoc, {{u"i"_s, 1}, {u"d"_s, 1.0}, {u"n"_s, QVariant()}, {u"b"_s, QByteArray("\0x", 2)}}); },
                      {{u"i"_s, i64(1)}, {u"d"_s, 1.0}, {u"n"_s, QVariant()}, {u"b"_s, QByteArray("\0x", 2)}}}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

TEST_F(Transforms, ServerTimestampIsTheCommitTime) {
    put(kDoc, {});
    // The Timestamp that commit returns must equal both placeholders, the nested one included, and
    // the document's updateTime. So every serverTimestamp in one commit resolves to a single time.
    const Timestamp at = store->commit(AuthContext::admin(),
                                       {Write::update(kDoc, {{u"updatedAt"_s, fv(FieldValue::serverTimestamp())},
                                                             {u"nested"_s, QVariantMap{{u"at"_s, fv(FieldValue::serverTimestamp())}}}})});
    const QVariantMap doc = read(kDoc);
    // ASSERT rather than EXPECT, so a wrong type stops the test before value<Timestamp>() is
    // compared.
    ASSERT_EQ(valueType(doc.value(u"updatedAt"_s)), ValueType::Timestamp);
    EXPECT_EQ(doc.value(u"updatedAt"_s).value<Timestamp>(), at);
    EXPECT_EQ(doc.value(u"nested"_s).toMap().value(u"at"_s).value<Timestamp>(), at);
    EXPECT_EQ(store->get(AuthContext::admin(), kDoc).updateTime, at);
}

TEST_F(Transforms, UpdateOfMissingDocumentFailsNotFoundAndWritesNothingOfTheBatch) {
    try {
        // The first write is a valid set of another document. It must vanish along with the
        // failing update, which shows the batch is all or nothing.
        store->commit(AuthContext::admin(), {Write::set(u"users/u1/items/first"_s, {{u"a"_s, 1}}),
                                             Write::update(u"users/u1/items/missing"_s, {{u"a"_s, 1}})});
        FAIL() << "update of a missing document succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NotFound);
    }
    EXPECT_FALSE(exists(u"users/u1/items/first"_s));
    EXPECT_FALSE(exists(u"users/u1/items/missing"_s));
    // A merge creates what an update cannot.
    store->commit(AuthContext::admin(), {Write::setMerge(u"users/u1/items/missing"_s, {{u"a"_s, 1}})});
    EXPECT_TRUE(exists(u"users/u1/items/missing"_s));
}

TEST_F(Transforms, AddMakesTwentyCharacterIds) {
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString path = store->add(AuthContext::admin(), u"users/u1/items"_s, {{u"i"_s, i}});
        // add returns the full document path, and section(-1) takes the generated id after the
        // last slash.
        const QString id = path.section(u'/', -1);
        EXPECT_EQ(id.size(), 20);
        // isLetterOrNumber alone would admit non-ASCII letters, so the unicode() < 128 check keeps
        // ids to ASCII letters and digits.
        for (QChar c : id) EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << id.toStdString();
        seen.insert(id);
    }
    // Fifty calls must give fifty distinct ids; any repeat would shrink the set.
    EXPECT_EQ(seen.size(), 50);
}

struct Rejected {
    const char* name;
    std::function<QList<Write>()> writes;
};

void PrintTo(const Rejected& c, std::ostream* os) { *os << c.name; }

class Rejections : public StoreTest, public ::testing::WithParamInterface<Rejected> {};

// Wraps the integer 1 in depth maps under key n, so nested(2) is {n: {n: 1}}. Depth 20 is accepted
// and 21 is rejected, which pins the limit between them.
QVariant nested(int depth) {
    QVariant v = i64(1);
    for (int i = 0; i < depth; ++i) v = QVariantMap{{u"n"_s, v}};
    return v;
}

TEST_P(Rejections, FailWithInvalidArgumentAndWriteNothing) {
    put(u"users/u1/items/keep"_s, {{u"v"_s, 1}});
    // Snapshot of the seeded document, compared after the failure to show the valid first write
    // was not applied.
    const QVariantMap before = read(u"users/u1/items/keep"_s);
    try {
        // Every batch starts with a valid write, which must not survive the failure.
        QList<Write> writes{Write::set(u"users/u1/items/keep"_s, {{u"v"_s, 2}})};
        writes += GetParam().writes();
        store->commit(AuthContext::admin(), writes);
        FAIL() << "batch was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::InvalidArgument) << e.what();
    }
    EXPECT_TRUE(documentsIdentical(read(u"users/u1/items/keep"_s), before));
    // Every case except conflicting_update_paths targets users/u1/other, so an empty query there
    // shows none of their documents was created either.
    EXPECT_TRUE(store->runQuery(AuthContext::admin(), Query::collection(u"users/u1/other"_s)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, Rejections,
    ::testing::Values(
        Rejected{"empty_path", [] { return QList<Write>{Write::set(u""_s, {})}; }},
        Rejected{"collection_path", [] { return QList<Write>{Write::set(u"users/u1/other"_s, {})}; }},
        Rejected{"empty_segment", [] { return QList<Write>{Write::set(u"users//other/x"_s, {})}; }},
        Rejected{"leading_slash", [] { return QList<Write>{Write::set(u"/users/u1/other/x"_s, {})}; }},
        Rejected{"dot_dot_id", [] { return QList<Write>{Write::set(u"users/u1/other/.."_s, {})}; }},
        Rejected{"dot_id", [] { return QList<Write>{Write::set(u"users/./other/x"_s, {})}; }},
        Rejected{"reserved_id", [] { return QList<Write>{Write::set(u"users/u1/other/__x__"_s, {})}; }},
        Rejected{"reserved_field", [] { return QList<Write>{Write::set(u"users/u1/other/x"_s, {{u"__f__"_s, 1}})}; }},
        Rejected{"empty_field_name", [] { return QList<Write>{Write::set(u"users/u1/other/x"_s, {{u""_s, 1}})}; }},
        Rejected{"oversize_document",
                 [] { return QList<Write>{Write::set(u"users/u1/other/x"_s, {{u"big"_s, QString(1024 * 1024, u'x')}})}; }},
        Rejected{"oversize_after_update",
                 [] {
                     // Each write alone is smaller than the string in oversize_document. After the
                     // update adds b, the document holds both strings. The limit must therefore be
                     // checked on the result of the update, not on each write separately.
                     return QList<Write>{Write::set(u"users/u1/other/x"_s, {{u"a"_s, QString(600 * 1024, u'x')}}),
                                         Write::update(u"users/u1/other/x"_s, {{u"b"_s, QString(600 * 1024, u'y')}})};
                 }},
        Rejected{"nested_too_deep", [] { return QList<Write>{Write::set(u"users/u1/other/x"_s, {{u"deep"_s, nested(21)}})}; }},
        Rejected{"array_inside_array",
                 [] { return QList<Write>{Write::set(u"users/u1/other/x"_s, {{u"a"_s, QVariantList{QVariantList{1}}}})}; }},
        Rejected{"unsupported_type", [] { return QList<Write>{Write::set(u"users/u1/other/x"_s, {{u"p"_s, QPoint(1, 2)}})}; }},
        Rejected{"field_value_inside_array",
                 [] { return QList<Write>{Write::set(u"users/u1/other/x"_s, {{u"a"_s, QVariantList{fv(FieldValue::serverTimestamp())}}})}; }},
        Rejected{"delete_in_plain_set",
                 [] { return QList<Write>{Write::set(u"users/u1/other/x"_s, {{u"a"_s, fv(FieldValue::deleteField())}})}; }},
        Rejected{"conflicting_update_paths",
                 [] { return QList<Write>{Write::update(u"users/u1/items/keep"_s, {{u"a"_s, 1}, {u"a.b"_s, 2}})}; }},
        Rejected{"more_than_500_writes",
                 [] {
                     QList<Write> w;
                     // 500 writes here plus the valid first write the test puts in front makes 501
                     // in the batch.
                     for (int i = 0; i < 500; ++i) w.append(Write::set(u"users/u1/other/d"_s + QString::number(i), {}));
                     return w;
                 }}),
    [](const ::testing::TestParamInfo<Rejected>& info) { return std::string(info.param.name); });

TEST_F(Rejections, NestingUpToTheLimitIsAccepted) {
    // The accepted counterpart of nested_too_deep: depth 20 must store and read back identical.
    store->commit(AuthContext::admin(), {Write::set(u"users/u1/other/x"_s, {{u"deep"_s, nested(20)}})});
    EXPECT_TRUE(documentsIdentical(read(u"users/u1/other/x"_s), {{u"deep"_s, nested(20)}}));
}

TEST(ValueCodec, CorruptBytesAreRejectedAsDataLoss) {
    const QByteArray good = encodeDocument({{u"a"_s, QVariantList{i64(1), 2.5, u"x"_s}}, {u"m"_s, QVariantMap{{u"t"_s, ts(5, 6)}}}});
    EXPECT_TRUE(documentsIdentical(decodeDocument(good),
                                   {{u"a"_s, QVariantList{i64(1), 2.5, u"x"_s}}, {u"m"_s, QVariantMap{{u"t"_s, ts(5, 6)}}}}));
    // Every prefix, from zero bytes up to one byte short of the full encoding, must throw DataLoss
    // rather than return a partial document.
    for (qsizetype cut = 0; cut < good.size(); ++cut) {
        try {
            decodeDocument(good.left(cut));
            ADD_FAILURE() << "a truncated document of " << cut << " bytes was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::DataLoss);
        }
    }
}

// Short texts are shared between the values of every thread and kept for the life of the process,
// up to a bounded size. A document with far more distinct names and texts than that, decoded on
// several threads at once, must come out whole each time, and the values must stay intact after
// the threads that decoded them have ended.
TEST(ValueCodec, SharedTextsDecodeAlikeOnEveryThreadAndPastTheirBound) {
    QVariantMap doc;
    // 24000 distinct names and values. Numbers are zero-padded to six digits, so 23999 gives
    // "field number 023999 of many" and the map's key order follows numeric order.
    for (int i = 0; i < 24000; ++i)
        doc.insert(u"field number %1 of many"_s.arg(i, 6, 10, QLatin1Char('0')), u"v%1"_s.arg(i));
    // Non-ASCII text in both a key and a value, to check the shared texts keep characters outside
    // Latin-1.
    doc.insert(u"gr\u00f6\u00dfe \u6587\u5b57"_s, u"\u00e9t\u00e9"_s);
    // An empty value among the shared texts must decode as empty, not as text left from another
    // entry.
    doc.insert(u"empty"_s, QString());
    doc.insert(u"nested"_s, QVariantList{QVariantMap{{u"uid"_s, u"user0001"_s}, {u"role"_s, u"model"_s}}});
    const QByteArray bytes = encodeDocument(doc);

    // One output per thread. Each thread writes only its own element and the vector is never
    // resized, so the threads share nothing but the read-only bytes.
    std::vector<QVariantMap> decoded(4);
    {
        std::vector<std::thread> threads;
        for (QVariantMap& out : decoded) threads.emplace_back([&bytes, &out] { out = decodeDocument(bytes); });
        for (std::thread& t : threads) t.join();
    }
    for (const QVariantMap& d : decoded) {
        ASSERT_EQ(d.size(), doc.size());
        EXPECT_TRUE(documentsIdentical(d, doc));
        // Beyond equal content, the key order must match too.
        EXPECT_EQ(d.firstKey(), doc.firstKey());
        EXPECT_EQ(d.value(u"field number 023999 of many"_s).toString(), u"v23999"_s);
    }
    // Decoded once more after all workers have ended, with whatever texts they shared.
    EXPECT_TRUE(documentsIdentical(decodeDocument(bytes), doc));
}

}  // namespace
