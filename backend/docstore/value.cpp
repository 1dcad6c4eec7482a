/*
 * Classifies QVariants into the store's value types, compares them, checks caller input and brings
 * it into stored form, and computes the size the store charges. Ordering and loose equality both
 * go through the byte keys built by orderKey, so they reduce to a bytewise compare of those keys,
 * while strict identity walks both values type by type. normalizeValue rebuilds a value
 * recursively and throws invalid-argument errors, counting nested arrays and maps in depth against
 * kMaxNestingDepth. The size functions walk values the same way and add fixed per-type costs.
 */
#include "docstore/value.h"

#include "docstore/error.h"
#include "docstore/resource_path.h"
#include "docstore/value_codec.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace docstore {

namespace {
// The length of the text in UTF-8, counted without converting it (texts with surrogates, whose
// lone halves the conversion replaces, are converted).
qsizetype utf8Size(QStringView s) {
    qsizetype n = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // A surrogate pair takes 4 UTF-8 bytes rather than 3 + 3, so any surrogate unit hands the
        // count to a real conversion.
        if (u >= 0xD800 && u <= 0xDFFF) return s.toUtf8().size();
        // Example: "aé€" counts 1 + 2 + 3 = 6 bytes.
        n += u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
    }
    return n;
}
}  // namespace


ValueType valueType(const QVariant& value) {
    const QMetaType type = value.metaType();
    // Built-in Qt types are switched on by their fixed ids; the custom types get ids at run time,
    // so they are matched by QMetaType after the switch.
    switch (type.id()) {
    // An empty QVariant and one holding nullptr both count as null.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return ValueType::Null;
    case QMetaType::Bool: return ValueType::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char: return ValueType::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return ValueType::Double;
    case QMetaType::QString: return ValueType::String;
    case QMetaType::QByteArray: return ValueType::Bytes;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return ValueType::Array;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: return ValueType::Map;
    case QMetaType::QDateTime: return ValueType::Timestamp;
    default: break;
    }
    if (type == QMetaType::fromType<Timestamp>()) return ValueType::Timestamp;
    if (type == QMetaType::fromType<DocumentReference>()) return ValueType::Reference;
    if (type == QMetaType::fromType<FieldValue>()) return ValueType::Sentinel;
    return ValueType::Unsupported;
}

QString valueTypeName(ValueType type) {
    switch (type) {
    case ValueType::Null: return u"null"_s;
    case ValueType::Boolean: return u"boolean"_s;
    case ValueType::Integer: return u"integer"_s;
    case ValueType::Double: return u"double"_s;
    case ValueType::Timestamp: return u"timestamp"_s;
    case ValueType::String: return u"string"_s;
    case ValueType::Bytes: return u"bytes"_s;
    case ValueType::Reference: return u"reference"_s;
    case ValueType::Array: return u"array"_s;
    case ValueType::Map: return u"map"_s;
    case ValueType::Sentinel: return u"field value"_s;
    case ValueType::Unsupported: return u"unsupported"_s;
    }
    // Reached only for a value outside the enum's listed ones.
    return u"unsupported"_s;
}

int compareValues(const QVariant& a, const QVariant& b) {
    const QByteArray ka = orderKey(a);
    const QByteArray kb = orderKey(b);
    // Bytes are compared over the shorter length first; if they agree, the shorter key, being a
    // prefix of the other, orders first.
    const int n = std::memcmp(ka.constData(), kb.constData(), static_cast<size_t>(std::min(ka.size(), kb.size())));
    if (n != 0) return n;
    return ka.size() < kb.size() ? -1 : (ka.size() > kb.size() ? 1 : 0);
}

// Equal order keys mean equal values: 1 equals 1.0, 0.0 equals -0.0, and every NaN gets the same
// key. Sentinels and unsupported values make orderKey throw.
bool valuesEqual(const QVariant& a, const QVariant& b) { return orderKey(a) == orderKey(b); }

bool valuesIdentical(const QVariant& a, const QVariant& b) {
    const ValueType ta = valueType(a);
    // A type mismatch fails first, so an integer never matches a double here.
    if (ta != valueType(b)) return false;
    switch (ta) {
    case ValueType::Null: return true;
    case ValueType::Boolean: return a.toBool() == b.toBool();
    case ValueType::Integer: return a.toLongLong() == b.toLongLong();
    case ValueType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // Unlike in the order, NaN is identical to NaN, and 0.0 and -0.0 differ by their sign bit.
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
        return x == y && std::signbit(x) == std::signbit(y);
    }
    case ValueType::Timestamp: return a.value<Timestamp>() == b.value<Timestamp>();
    case ValueType::String: return a.toString() == b.toString();
    case ValueType::Bytes: return a.toByteArray() == b.toByteArray();
    case ValueType::Reference: return a.value<DocumentReference>() == b.value<DocumentReference>();
    case ValueType::Array: {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size()) return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!valuesIdentical(la[i], lb[i])) return false;
        return true;
    }
    case ValueType::Map: return documentsIdentical(a.toMap(), b.toMap());
    // Sentinels and unsupported values are never identical, not even to themselves.
    case ValueType::Sentinel:
    case ValueType::Unsupported: return false;
    }
    return false;
}

bool documentsIdentical(const QVariantMap& a, const QVariantMap& b) {
    if (a.isSharedWith(b)) return true;  // copies of one map (listeners keep the rows they sent)
    if (a.size() != b.size()) return false;
    // Both maps iterate in key order and have the same size, so walking them in step pairs equal
    // keys, and any mismatch means different key sets.
    for (auto ia = a.constBegin(), ib = b.constBegin(); ia != a.constEnd(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !valuesIdentical(ia.value(), ib.value())) return false;
    }
    return true;
}

namespace {

// Every validation failure in this file ends here, as an Error with InvalidArgument.
[[noreturn]] void invalid(const QString& message) { throw Error(ErrorCode::InvalidArgument, message); }

void checkFieldName(const QString& key) {
    if (key.isEmpty()) invalid(u"Field names must not be empty"_s);
    // "____" and "__x__" are reserved, while "__" and "___" pass, being shorter than 4.
    if (key.size() >= 4 && key.startsWith(u"__"_s) && key.endsWith(u"__"_s))
        invalid(u"Field name \""_s + key + u"\" is reserved"_s);
    if (utf8Size(key) > 1500) invalid(u"Field name is longer than 1500 bytes"_s);
}

}  // namespace

QVariantMap normalizeMap(const QVariantMap& data, bool allowSentinels, int depth) {
    QVariantMap out;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        // Nested maps come back through here from normalizeValue, so each level's names are
        // checked.
        checkFieldName(it.key());
        out.insert(out.constEnd(), it.key(), normalizeValue(it.value(), allowSentinels, depth));  // keys come in order
    }
    return out;
}

QVariant normalizeValue(const QVariant& value, bool allowSentinels, int depth) {
    switch (valueType(value)) {
    // Both null forms come out as an empty QVariant.
    case ValueType::Null: return QVariant();
    case ValueType::Boolean: return QVariant(value.toBool());
    case ValueType::Integer: {
        const int id = value.metaType().id();
        // Only the unsigned 64-bit types can exceed qint64; all the others fit once converted by
        // toLongLong.
        if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
            const quint64 u = value.toULongLong();
            // Example: 9,223,372,036,854,775,807 is kept, one more is rejected.
            if (u > static_cast<quint64>(std::numeric_limits<qint64>::max()))
                invalid(u"Integer is out of the 64-bit signed range"_s);
            return QVariant::fromValue(static_cast<qint64>(u));
        }
        return QVariant::fromValue(value.toLongLong());
    }
    case ValueType::Double: return QVariant(value.toDouble());
    case ValueType::String: {
        const QString s = value.toString();
        // Text whose UTF-8 alone exceeds the whole document limit can never be stored, so it is
        // rejected here.
        if (utf8Size(s) > kMaxDocumentSize) invalid(u"Text value is too large"_s);
        return QVariant(s);
    }
    case ValueType::Bytes: return QVariant(value.toByteArray());
    case ValueType::Timestamp: {
        Timestamp t;
        if (value.metaType().id() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // An invalid QDateTime is rejected before it is converted.
            if (!dt.isValid()) invalid(u"Invalid date-time value"_s);
            t = Timestamp::fromDateTime(dt);
        } else {
            t = value.value<Timestamp>();
        }
        // Both sources are checked against the range of years 1 to 9999.
        if (!t.isValid()) invalid(u"Timestamp out of range"_s);
        return QVariant::fromValue(t);
    }
    case ValueType::Reference: {
        const DocumentReference ref = value.value<DocumentReference>();
        // The parsed path is not kept; the reference is returned as given.
        ResourcePath::parseDocument(ref.path);
        return value;
    }
    case ValueType::Array: {
        // depth counts array and map levels: with kMaxNestingDepth at 20, an array or map reached
        // at depth 20 is rejected.
        if (depth >= kMaxNestingDepth) invalid(u"Value is nested too deeply"_s);
        QVariantList out;
        const QVariantList in = value.toList();
        out.reserve(in.size());
        for (const QVariant& element : in) {
            const ValueType t = valueType(element);
            // Elements are checked before recursion, and recursion passes allowSentinels false, so
            // a map inside an array cannot hold sentinels either.
            if (t == ValueType::Array) invalid(u"An array cannot hold another array directly"_s);
            if (t == ValueType::Sentinel) invalid(u"Field values cannot be used inside arrays"_s);
            out.append(normalizeValue(element, false, depth + 1));
        }
        return out;
    }
    case ValueType::Map: {
        if (depth >= kMaxNestingDepth) invalid(u"Value is nested too deeply"_s);
        // A QVariantHash is copied into a QVariantMap first, so its keys come out sorted like any
        // map's.
        if (value.metaType().id() == QMetaType::QVariantHash) {
            const QVariantHash h = value.toHash();
            QVariantMap m;
            for (auto it = h.constBegin(); it != h.constEnd(); ++it) m.insert(it.key(), it.value());
            return normalizeMap(m, allowSentinels, depth + 1);
        }
        return normalizeMap(value.toMap(), allowSentinels, depth + 1);
    }
    case ValueType::Sentinel: {
        if (!allowSentinels) invalid(u"Field values can only be used as field values of a write"_s);
        FieldValue fv = value.value<FieldValue>();
        if (fv.kind == FieldValue::Kind::Increment) {
            const ValueType t = valueType(fv.operand);
            if (t != ValueType::Integer && t != ValueType::Double)
                invalid(u"Increment needs a number"_s);
            // The operand is normalized at the sentinel's own depth, with sentinels refused.
            fv.operand = normalizeValue(fv.operand, false, depth);
        } else if (fv.kind == FieldValue::Kind::ArrayUnion || fv.kind == FieldValue::Kind::ArrayRemove) {
            // The element list goes through the array case, so it gets the same rules: no arrays
            // directly inside, no sentinels, and the depth limit.
            fv.elements = normalizeValue(QVariant(fv.elements), false, depth).toList();
        }
        return QVariant::fromValue(fv);
    }
    case ValueType::Unsupported: break;
    }
    // Reached only for unsupported types; the message names the Qt type.
    invalid(u"Unsupported value type: "_s + QString::fromLatin1(value.metaType().name()));
}

// Each type has a fixed charge: 1 byte for null and booleans, and 8 for numbers, timestamps and
// sentinels. Text costs its UTF-8 length plus 1, and bytes their raw length.
qint64 valueStorageSize(const QVariant& value) {
    switch (valueType(value)) {
    case ValueType::Null:
    case ValueType::Boolean: return 1;
    case ValueType::Integer:
    case ValueType::Double:
    case ValueType::Timestamp: return 8;
    case ValueType::String: return utf8Size(value.toString()) + 1;
    case ValueType::Bytes: return value.toByteArray().size();
    case ValueType::Reference: {
        // A reference costs 16 plus each path segment's UTF-8 length plus 1: "users/alice" gives
        // 16 + 6 + 6 = 28.
        qint64 size = 16;
        for (const QString& s : value.value<DocumentReference>().path.split(u'/')) size += utf8Size(s) + 1;
        return size;
    }
    case ValueType::Array: {
        qint64 size = 0;
        for (const QVariant& v : value.toList()) size += valueStorageSize(v);
        return size;
    }
    case ValueType::Map: {
        qint64 size = 0;
        // Each entry costs its key's UTF-8 length plus 1 plus its value; the map itself adds
        // nothing.
        const QVariantMap m = value.toMap();
        for (auto it = m.constBegin(); it != m.constEnd(); ++it)
            size += utf8Size(it.key()) + 1 + valueStorageSize(it.value());
        return size;
    }
    case ValueType::Sentinel: return 8;
    case ValueType::Unsupported: return 0;
    }
    return 0;
}

qint64 documentStorageSize(const QString& path, const QVariantMap& data) {
    // A document costs a fixed 48 plus its path segments and fields: path "users/alice" with
    // {"age": 30} gives 48 + 12 + 4 + 8 = 72.
    qint64 size = 16 + 32;
    for (const QString& s : path.split(u'/')) size += utf8Size(s) + 1;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        size += utf8Size(it.key()) + 1 + valueStorageSize(it.value());
    return size;
}

void registerValueMetaTypes() {
    // Registers the three custom value types with Qt's meta-type system under their qualified
    // names.
    qRegisterMetaType<Timestamp>("docstore::Timestamp");
    qRegisterMetaType<DocumentReference>("docstore::DocumentReference");
    qRegisterMetaType<FieldValue>("docstore::FieldValue");
}

}  // namespace docstore
