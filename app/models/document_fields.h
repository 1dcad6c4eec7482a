// Strict readers for the values of a stored document, shared by the record readers.
//
// Values arrive as the document store gives them: QString, bool, qint64 (whole numbers), double,
// QVariantList, QVariantMap, the store's timestamp and reference values, or null. A missing key and a
// stored null both read as "absent" (std::nullopt). A value of another type than asked for throws
// DocumentFormatError: integers and doubles stay apart, a text is never a number or a flag.
#pragma once

#include "models/document_format_error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace docfields {

bool isNull(const QVariant& value);
// A stored value counts as present when the key exists and holds something other than null.
bool present(const QVariantMap& map, const QString& key);

std::optional<QString> text(const QVariantMap& map, const QString& key);
// A text that must be there: a missing key or a null throws too.
QString requiredText(const QVariantMap& map, const QString& key);
std::optional<bool> flag(const QVariantMap& map, const QString& key);
std::optional<qint64> wholeNumber(const QVariantMap& map, const QString& key);
// The store's own timestamp value, kept as it is so that a writer hands back the same value.
std::optional<QVariant> timestamp(const QVariantMap& map, const QString& key);
std::optional<QVariantMap> map(const QVariantMap& map, const QString& key);
// A list whose elements must all be texts.
std::optional<QStringList> textList(const QVariantMap& map, const QString& key);
// A list whose elements are turned into their text form (numbers and flags written out).
std::optional<QStringList> textFormList(const QVariantMap& map, const QString& key);
// A list whose elements must all be key-value maps.
std::optional<QList<QVariantMap>> mapList(const QVariantMap& map, const QString& key);

// The text form of a single value: texts as they are, numbers and flags written out, null as "null".
// Throws DocumentFormatError (under key) for lists, maps and other compound values.
QString textForm(const QVariant& value, const QString& key);

// Checks the type of a key that a record reads but does not keep.
enum class Kind { Text, Flag, WholeNumber, Timestamp, TextList };
void check(const QVariantMap& map, const QString& key, Kind kind);

// The store's timestamps.
bool isTimestamp(const QVariant& value);
QDateTime timestampToDateTime(const QVariant& timestamp);   // UTC
QVariant timestampFromDateTime(const QDateTime& dateTime);
QVariant timestampNow();

// Writers put every key, an absent field as null.
template <class T>
QVariant orNull(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}
template <>
inline QVariant orNull(const std::optional<QStringList>& value) {
    return value ? QVariant(QVariantList(value->cbegin(), value->cend())) : QVariant();
}

}  // namespace docfields
