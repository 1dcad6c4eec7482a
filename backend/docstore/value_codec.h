#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVariantMap>

namespace docstore {

// Compact tagged binary form of a stored document (integers and doubles keep their tags).
QByteArray encodeDocument(const QVariantMap& data);
// Reads what encodeDocument wrote; throws data-loss for anything malformed (never reads past the
// buffer, bounded nesting).
QVariantMap decodeDocument(const QByteArray& bytes);
// Only the named top-level fields (UTF-8 names); the others are stepped over without being built.
QVariantMap decodeDocumentFields(const QByteArray& bytes, const QList<QByteArray>& fields);
QByteArray encodeValue(const QVariant& value);
QVariant decodeValue(const QByteArray& bytes);

// Order-preserving key: memcmp of two keys orders the values exactly as compareValues does, so
// SQLite can answer ranges and orderings from an index of keys.
QByteArray orderKey(const QVariant& value);
void appendOrderKey(QByteArray& out, const QVariant& value);
// Key of a document path as a reference value (document order within a collection group).
QByteArray documentKey(const QString& path);
// The first byte of every key of the value's type; [typeKeyLow, typeKeyHigh) spans that type.
QByteArray typeKeyLow(const QVariant& value);
QByteArray typeKeyHigh(const QVariant& value);

}  // namespace docstore
