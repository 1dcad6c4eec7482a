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

// The order key of one top-level field read straight from a stored document, without building
// its value: what a query needs to filter and order a candidate it may not return.
struct StoredFieldKey {
    bool present = false;
    bool isArray = false;
    QByteArray key;              // orderKey of the whole value
    QList<QByteArray> elements;  // an array's element keys: the first elementCount (slots are reused)
    qsizetype elementCount = 0;
};
// One entry in out per name in fields (UTF-8 top-level names). The buffers in out are reused from
// call to call, so that reading many candidates does not allocate for each.
void readStoredFieldKeys(QByteArrayView bytes, const QList<QByteArray>& fields, QList<StoredFieldKey>& out);
QVariant decodeValue(const QByteArray& bytes);

// Order-preserving key: memcmp of two keys orders the values exactly as compareValues does, so
// SQLite can answer ranges and orderings from an index of keys.
QByteArray orderKey(const QVariant& value);
void appendOrderKey(QByteArray& out, const QVariant& value);
// Key of a document path as a reference value (document order within a collection group).
QByteArray documentKey(const QString& path);
// documentKey(collectionPath + "/" + id) in two steps: the collection's part once, then each id.
QByteArray documentKeyPrefix(const QString& collectionPath);
void appendDocumentKeyId(QByteArray& out, QByteArrayView idUtf8);
// The first byte of every key of the value's type; [typeKeyLow, typeKeyHigh) spans that type.
QByteArray typeKeyLow(const QVariant& value);
QByteArray typeKeyHigh(const QVariant& value);

}  // namespace docstore
