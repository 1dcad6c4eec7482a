// The value types of documents on the application's side: a document's data is a QVariantMap
// whose values are null, bool, qint64, double, QString, QByteArray, QVariantList, QVariantMap,
// Timestamp or ReferenceValue; writes may also hold FieldValue sentinels.
#pragma once

#include "docstore/document_reference.h"
#include "docstore/field_value.h"
#include "docstore/timestamp.h"

namespace plugins::cloud_firestore {

using Timestamp = docstore::Timestamp;
using FieldValue = docstore::FieldValue;
// A stored reference to another document (its full path).
using ReferenceValue = docstore::DocumentReference;

// Field values as ready-made QVariants for write maps.
inline QVariant serverTimestamp() { return FieldValue::serverTimestamp().toVariant(); }
inline QVariant increment(qint64 by) { return FieldValue::increment(by).toVariant(); }
inline QVariant increment(int by) { return FieldValue::increment(by).toVariant(); }
inline QVariant increment(double by) { return FieldValue::increment(by).toVariant(); }
inline QVariant arrayUnion(const QVariantList& elements) { return FieldValue::arrayUnion(elements).toVariant(); }
inline QVariant arrayRemove(const QVariantList& elements) { return FieldValue::arrayRemove(elements).toVariant(); }
inline QVariant deleteField() { return FieldValue::deleteField().toVariant(); }

}  // namespace plugins::cloud_firestore
