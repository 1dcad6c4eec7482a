#pragma once

// The value model shared by the store and its clients. A value is a QVariant:
//   QVariant()           null
//   bool                 boolean
//   qint64               integer (int and other integral types are accepted on input)
//   double               floating point (integers and doubles never turn into each other)
//   QString              text
//   QByteArray           bytes
//   QVariantList         array (no array directly inside an array)
//   QVariantMap          map
//   docstore::Timestamp, docstore::DocumentReference, and in writes docstore::FieldValue.
#include "docstore/document_reference.h"
#include "docstore/field_value.h"
#include "docstore/timestamp.h"

#include <QVariant>
#include <QVariantMap>

namespace docstore {

enum class ValueType { Null, Boolean, Integer, Double, Timestamp, String, Bytes, Reference, Array, Map, Sentinel, Unsupported };

ValueType valueType(const QVariant& value);
QString valueTypeName(ValueType type);

// The store's total order across types: null < booleans < numbers (NaN first; integers and
// doubles compared by value) < timestamps < strings (UTF-8 bytes) < bytes < references < arrays
// < maps. Returns <0, 0 or >0.
int compareValues(const QVariant& a, const QVariant& b);
// Equality in that order: the integer 1 equals the double 1.0, maps and arrays compare deeply.
bool valuesEqual(const QVariant& a, const QVariant& b);
// Strict sameness: also the types must match (1 differs from 1.0); used to tell whether a write
// changed a document.
bool valuesIdentical(const QVariant& a, const QVariant& b);
bool documentsIdentical(const QVariantMap& a, const QVariantMap& b);

// Checks a value supplied by a caller and brings it into the stored form (int -> qint64,
// QStringList -> QVariantList, QDateTime -> Timestamp, ...). FieldValue sentinels are kept only when
// allowSentinels is set (map fields of a write). Throws invalid-argument.
QVariant normalizeValue(const QVariant& value, bool allowSentinels, int depth = 0);
QVariantMap normalizeMap(const QVariantMap& data, bool allowSentinels, int depth = 0);

// The size the store charges for a value / a whole document (limit: 1 MiB per document).
qint64 valueStorageSize(const QVariant& value);
qint64 documentStorageSize(const QString& path, const QVariantMap& data);

constexpr qint64 kMaxDocumentSize = 1024 * 1024;
constexpr int kMaxNestingDepth = 20;

void registerValueMetaTypes();

}  // namespace docstore
