/*
 * Implements the strict document readers. Each reader finds the key with lookup, which treats a
 * missing key and a stored null alike. It then checks the value's exact meta type and either
 * returns the value or throws DocumentFormatError naming the key and what was expected. List
 * readers report a failing element as key[index]. textForm is the lenient counterpart for places
 * where numbers and flags may stand in for text, and the timestamp helpers convert between the
 * store's seconds-and-nanoseconds value and QDateTime in milliseconds.
 */
#include "models/document_fields.h"

// The document client's timestamp value type (seconds and nanoseconds since the Unix epoch, UTC).
#include "plugins/cloud_firestore/client/values.h"

#include <QTimeZone>

#include <cmath>

using namespace Qt::StringLiterals;

namespace docfields {

namespace {

// The expected-type texts carried by DocumentFormatError.
const QString kText = u"text"_s;
const QString kFlag = u"true/false"_s;
const QString kWholeNumber = u"a whole number"_s;
const QString kTimestamp = u"a timestamp"_s;
const QString kMap = u"a key-value map"_s;
const QString kList = u"a list"_s;
const QString kTextList = u"a list of texts"_s;
const QString kMapList = u"a list of key-value maps"_s;

// Double never counts, so a stored 3.0 fails a whole-number read.
bool isWholeNumberType(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A QStringList counts as a list too, so list readers accept it as well as a QVariantList.
bool isList(const QVariant& value) {
    const int id = value.metaType().id();
    return id == QMetaType::QVariantList || id == QMetaType::QStringList;
}

bool isMap(const QVariant& value) {
    const int id = value.metaType().id();
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
}

const QVariant* lookup(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    // The returned pointer points into map and is only valid while map is.
    if (it == map.cend() || isNull(*it)) return nullptr;
    return &*it;
}

QString elementKey(const QString& key, qsizetype index) { return key % u'[' % QString::number(index) % u']'; }

}  // namespace

bool isNull(const QVariant& value) { return !value.isValid() || value.isNull(); }

bool present(const QVariantMap& map, const QString& key) { return lookup(map, key) != nullptr; }

std::optional<QString> text(const QVariantMap& map, const QString& key) {
    const QVariant* v = lookup(map, key);
    if (!v) return std::nullopt;
    if (v->metaType().id() != QMetaType::QString) throw DocumentFormatError(key, kText);
    return v->toString();
}

QString requiredText(const QVariantMap& map, const QString& key) {
    auto v = text(map, key);
    // The expected text differs from text(), so a missing required key is told apart from a
    // mistyped one.
    if (!v) throw DocumentFormatError(key, u"text (required)"_s);
    return *v;
}

std::optional<bool> flag(const QVariantMap& map, const QString& key) {
    const QVariant* v = lookup(map, key);
    if (!v) return std::nullopt;
    if (v->metaType().id() != QMetaType::Bool) throw DocumentFormatError(key, kFlag);
    return v->toBool();
}

std::optional<qint64> wholeNumber(const QVariantMap& map, const QString& key) {
    const QVariant* v = lookup(map, key);
    if (!v) return std::nullopt;
    if (!isWholeNumberType(*v)) throw DocumentFormatError(key, kWholeNumber);
    // The accepted unsigned types all fit, so toLongLong loses nothing.
    return v->toLongLong();
}

std::optional<QVariant> timestamp(const QVariantMap& map, const QString& key) {
    const QVariant* v = lookup(map, key);
    if (!v) return std::nullopt;
    if (!isTimestamp(*v)) throw DocumentFormatError(key, kTimestamp);
    return *v;
}

std::optional<QVariantMap> map(const QVariantMap& map, const QString& key) {
    const QVariant* v = lookup(map, key);
    if (!v) return std::nullopt;
    if (!isMap(*v)) throw DocumentFormatError(key, kMap);
    return v->toMap();
}

std::optional<QStringList> textList(const QVariantMap& map, const QString& key) {
    const QVariant* v = lookup(map, key);
    if (!v) return std::nullopt;
    if (!isList(*v)) throw DocumentFormatError(key, kTextList);
    QStringList out;
    const QVariantList items = v->toList();
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Strict: a number element throws under a key such as "tags[1]", unlike textFormList.
        if (items[i].metaType().id() != QMetaType::QString) throw DocumentFormatError(elementKey(key, i), kText);
        out.append(items[i].toString());
    }
    return out;
}

std::optional<QStringList> textFormList(const QVariantMap& map, const QString& key) {
    const QVariant* v = lookup(map, key);
    if (!v) return std::nullopt;
    if (!isList(*v)) throw DocumentFormatError(key, kList);
    QStringList out;
    const QVariantList items = v->toList();
    out.reserve(items.size());
    // Each element goes through textForm, so [1, true, "a"] becomes "1", "true", "a", and a map
    // element throws under key[index].
    for (qsizetype i = 0; i < items.size(); ++i) out.append(textForm(items[i], elementKey(key, i)));
    return out;
}

std::optional<QList<QVariantMap>> mapList(const QVariantMap& map, const QString& key) {
    const QVariant* v = lookup(map, key);
    if (!v) return std::nullopt;
    if (!isList(*v)) throw DocumentFormatError(key, kMapList);
    QList<QVariantMap> out;
    const QVariantList items = v->toList();
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!isMap(items[i])) throw DocumentFormatError(elementKey(key, i), kMap);
        out.append(items[i].toMap());
    }
    return out;
}

QString textForm(const QVariant& value, const QString& key) {
    // Checked first, so a null element of a list reads as the text "null".
    if (isNull(value)) return u"null"_s;
    const int id = value.metaType().id();
    if (id == QMetaType::QString) return value.toString();
    if (id == QMetaType::Bool) return value.toBool() ? u"true"_s : u"false"_s;
    if (isWholeNumberType(value)) return QString::number(value.toLongLong());
    if (id == QMetaType::Double) {
        const double d = value.toDouble();
        // Whole doubles keep their decimal point, so 1.0 does not read like the integer 1.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15) return QString::number(d, 'f', 1);
        return QString::number(d, 'g', 17);
    }
    // Lists, maps, timestamps and any other type end here.
    throw DocumentFormatError(key, kText);
}

void check(const QVariantMap& map, const QString& key, Kind kind) {
    // Each reader is called only for its throw; the value read is dropped.
    switch (kind) {
    case Kind::Text: text(map, key); break;
    case Kind::Flag: flag(map, key); break;
    case Kind::WholeNumber: wholeNumber(map, key); break;
    case Kind::Timestamp: timestamp(map, key); break;
    case Kind::TextList: textList(map, key); break;
    }
}

// Matches only the client's Timestamp type, so a QDateTime or a number is not a timestamp.
bool isTimestamp(const QVariant& value) { return value.metaType() == QMetaType::fromType<plugins::cloud_firestore::Timestamp>(); }

QDateTime timestampToDateTime(const QVariant& timestamp) {
    if (!isTimestamp(timestamp)) return {};
    const auto t = timestamp.value<plugins::cloud_firestore::Timestamp>();
    // Sub-millisecond nanoseconds are dropped: 1 s and 999999999 ns give 1999 ms.
    return QDateTime::fromMSecsSinceEpoch(t.seconds * 1000 + t.nanoseconds / 1000000, Qt::UTC);
}

QVariant timestampFromDateTime(const QDateTime& dateTime) {
    const qint64 ms = dateTime.toMSecsSinceEpoch();
    plugins::cloud_firestore::Timestamp t;
    // Rounds the seconds down so nanoseconds never go negative: -1500 ms gives -2 s and 500000000
    // ns.
    t.seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    t.nanoseconds = qint32((ms - t.seconds * 1000) * 1000000);
    return QVariant::fromValue(t);
}

// Taken in UTC, then split the same way as above.
QVariant timestampNow() { return timestampFromDateTime(QDateTime::currentDateTimeUtc()); }

}  // namespace docfields
