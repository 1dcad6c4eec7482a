/*
 * Checks StandardCodec's encode and decode: parameterised round trips over null, booleans,
 * integers at their limits, special doubles, strings, byte arrays and nested containers; that
 * integers and doubles keep apart; that every truncated or malformed input throws CodecError
 * rather than returning; and that a registered record type is known only to the codec instance it
 * was registered on. Most tests share standard(), while the record test builds its own codec so
 * its registration stays local to it.
 */
#include "engine/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using engine::CodecError;
using engine::StandardCodec;

namespace {

struct RoundTrip {
    const char* name;
    QVariant value;
};

// Mixes a list holding a null and an empty list, a map holding an empty map, and a non-ASCII key;
// it is also the input whose every prefix must fail.
QVariantMap nestedMap() {
    return {{u"list"_s, QVariantList{1, u"two"_s, 3.0, QVariant(), QVariantList{}}},
            {u"map"_s, QVariantMap{{u"inner"_s, QVariantMap{}}}},
            {u"ключ"_s, true}};
}

// Gives gtest a readable parameter name in failure output; the suite's name generator uses the
// same field.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, KeepsValueAndType) {
    const auto& codec = StandardCodec::standard();
    const QVariant in = GetParam().value;
    const QVariant out = codec.decode(codec.encode(in));
    // A null input has no type to compare, so only the validity of the output is checked.
    if (!in.isValid()) {
        EXPECT_FALSE(out.isValid());
        return;
    }
    const int inType = in.metaType().id();
    // Doubles are compared by value and sign bit so -0.0 does not pass as 0.0, and NaN by isnan
    // because NaN never equals itself.
    if (inType == QMetaType::Double) {
        ASSERT_EQ(out.metaType().id(), QMetaType::Double);
        const double a = in.toDouble(), b = out.toDouble();
        if (std::isnan(a)) {
            EXPECT_TRUE(std::isnan(b));
        } else {
            EXPECT_EQ(a, b);
            EXPECT_EQ(std::signbit(a), std::signbit(b));
        }
        return;
    }
    // plainInt (an int 42) must come back as a LongLong holding 42, as do the qint64 cases.
    if (inType == QMetaType::Int || inType == QMetaType::LongLong) {
        ASSERT_EQ(out.metaType().id(), QMetaType::LongLong);  // integers stay integers, widened
        EXPECT_EQ(in.toLongLong(), out.toLongLong());
        return;
    }
    // Every other type must come back with the same type id and an equal value.
    EXPECT_EQ(out.metaType().id(), inType);
    EXPECT_EQ(in, out);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CodecRoundTrip,
    ::testing::Values(RoundTrip{"null", QVariant()}, RoundTrip{"true", true}, RoundTrip{"false", false},
                      RoundTrip{"zero", QVariant::fromValue<qint64>(0)},
                      RoundTrip{"minusOne", QVariant::fromValue<qint64>(-1)},
                      RoundTrip{"int64Max", QVariant::fromValue(std::numeric_limits<qint64>::max())},
                      RoundTrip{"int64Min", QVariant::fromValue(std::numeric_limits<qint64>::min())},
                      RoundTrip{"plainInt", 42}, RoundTrip{"double", 3.25},
                      RoundTrip{"negativeZero", -0.0},
                      RoundTrip{"nan", std::numeric_limits<double>::quiet_NaN()},
                      RoundTrip{"inf", std::numeric_limits<double>::infinity()},
                      RoundTrip{"minusInf", -std::numeric_limits<double>::infinity()},
                      RoundTrip{"emptyString", QString(u""_s)},
                      RoundTrip{"nonAscii", u"héllo – 日本語 🙂 مرحبا"_s},
                      RoundTrip{"emptyBytes", QByteArray("")},
                      RoundTrip{"bytesWithZeros", QByteArray("\0a\0\xff", 4)},
                      RoundTrip{"emptyList", QVariantList{}}, RoundTrip{"emptyMap", QVariantMap{}},
                      RoundTrip{"nested", nestedMap()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, DoubleAndIntegerStayApart) {
    const auto& codec = StandardCodec::standard();
    // 1 and 1.0 compare equal as QVariants, so only the type ids tell whether they stayed apart.
    const QVariantList out = codec.decode(codec.encode(QVariantList{1, 1.0})).toList();
    EXPECT_EQ(out[0].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(out[1].metaType().id(), QMetaType::Double);
}

TEST(Codec, EveryTruncationFailsCleanly) {
    const auto& codec = StandardCodec::standard();
    // For an encoding of n bytes, each prefix of 0 to n-1 bytes must throw; the full length is
    // left out.
    const QByteArray full = codec.encode(nestedMap());
    for (qsizetype n = 0; n < full.size(); ++n)
        EXPECT_THROW(codec.decode(full.left(n)), CodecError) << "prefix of " << n << " bytes";
}

struct Garbage {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const Garbage& c, std::ostream* os) { *os << c.name; }

class CodecGarbage : public ::testing::TestWithParam<Garbage> {};

TEST_P(CodecGarbage, FailsWithCodecError) {
    EXPECT_THROW(StandardCodec::standard().decode(GetParam().bytes), CodecError);
}

// Used with kMaxDepth + 10 for the tooDeep case, which must throw CodecError.
QByteArray deepList(int depth) {
    QByteArray out;
    for (int i = 0; i < depth; ++i) out.append("\x0c\x01", 2);
    out.append('\0');
    return out;
}

// Each input must make decode throw CodecError, the empty byte array included.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CodecGarbage,
    ::testing::Values(
        Garbage{"unknownTag", QByteArray("\x55", 1)},
        Garbage{"unregisteredRecord", QByteArray("\x80", 1)},
        Garbage{"hugeStringSize", QByteArray("\x07\xff\xff\xff\xff\xff\xff\xff\xff\x7f", 10)},
        Garbage{"sizeOverflow", QByteArray("\x07\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11)},
        Garbage{"hugeListCount", QByteArray("\x0c\xff\xff\xff\xff\x0f", 6)},
        Garbage{"invalidUtf8", QByteArray("\x07\x02\xc3\x28", 4)},
        Garbage{"nonStringMapKey", QByteArray("\x0d\x01\x04\0\0\0\0\0\0\0\0\0", 12)},
        Garbage{"trailingBytes", QByteArray("\0\0", 2)},
        Garbage{"tooDeep", deepList(StandardCodec::kMaxDepth + 10)},
        Garbage{"empty", QByteArray()}),
    [](const auto& info) { return std::string(info.param.name); });

struct Point {
    qint64 x = 0;
    qint64 y = 0;
    // The defaulted == lets EXPECT_EQ compare a decoded Point with the one encoded.
    bool operator==(const Point&) const = default;
};

TEST(Codec, RegisteredRecordsRoundTripAndStayPrivateToTheirCodec) {
    StandardCodec codec;
    // Writer and reader must keep the same field order, x then y, for the values to come back in
    // place.
    codec.registerRecord<Point>(
        130, [](engine::CodecWriter& w, const Point& p) { w.writeInt64(p.x); w.writeInt64(p.y); },
        [](engine::CodecReader& r) { Point p; p.x = r.readInt64(); p.y = r.readInt64(); return p; });
    const QVariant in = QVariantList{QVariant::fromValue(Point{3, -4})};
    const QByteArray bytes = codec.encode(in);
    const QVariant out = codec.decode(bytes).toList().value(0);
    EXPECT_EQ(out.value<Point>(), (Point{3, -4}));
    // standard() never had this registration, so it neither decodes these bytes nor encodes a
    // Point.
    EXPECT_THROW(StandardCodec::standard().decode(bytes), CodecError);
    EXPECT_THROW(StandardCodec::standard().encode(in), CodecError);
    // Registering tag 130 a second time on the same codec throws, even with empty callbacks.
    EXPECT_THROW(codec.registerRecord<Point>(130, {}, {}), CodecError);
}

}  // namespace
