#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

namespace docstore {

// A sentinel placed where a value would go in a write; the store resolves it when the write is
// committed (server time, increment, array union/remove) or removes the field (remove).
struct FieldValue {
    enum class Kind { ServerTimestamp, Increment, ArrayUnion, ArrayRemove, Delete };

    Kind kind = Kind::Delete;
    QVariant operand;       // Increment: a qint64 or a double
    QVariantList elements;  // ArrayUnion / ArrayRemove

    static FieldValue serverTimestamp() { return {Kind::ServerTimestamp, {}, {}}; }
    static FieldValue increment(qint64 by) { return {Kind::Increment, QVariant::fromValue(by), {}}; }
    static FieldValue increment(int by) { return increment(static_cast<qint64>(by)); }
    static FieldValue increment(double by) { return {Kind::Increment, QVariant(by), {}}; }
    static FieldValue arrayUnion(const QVariantList& list) { return {Kind::ArrayUnion, {}, list}; }
    static FieldValue arrayRemove(const QVariantList& list) { return {Kind::ArrayRemove, {}, list}; }
    static FieldValue deleteField() { return {Kind::Delete, {}, {}}; }

    QVariant toVariant() const { return QVariant::fromValue(*this); }
};

}  // namespace docstore

Q_DECLARE_METATYPE(docstore::FieldValue)
