// Protocol of the document database service, shared by both sides.
//
// Method channel kChannel:
//   get       {path}                 -> DocumentSnapshot record
//   runQuery  {query}                -> QuerySnapshot record (no changes)
//   commit    {writes: [write...]}   -> Timestamp record (the commit time; the value of server timestamps)
//   listen    {id, path} | {id, query} -> null; then snapshots arrive on kSnapshotChannel
//   unlisten  {id}                   -> null (an unknown id is not an error)
// Errors carry the store's codes: "invalid-argument", "not-found", "already-exists",
// "permission-denied", "failed-precondition", "unavailable", ...
//
// kSnapshotChannel (host -> App, in the event envelope): {id, snapshot} with a DocumentSnapshot or
// QuerySnapshot record, or {id, error: {code, message}} after which that listener is over.
//
// A query:  {collectionPath} or {collectionId, group: true}, and optionally
//           where (a filter), orderBy [{field, descending}], limit, limitToLast (bool),
//           startAt | startAfter, endAt | endBefore (lists of order values)
// A filter: {field, op, value} with op one of "==", "!=", "<", "<=", ">", ">=", "array-contains",
//           "array-contains-any", "in", "not-in"; or {and: [filters]}; or {or: [filters]}
// A write:  {type: "set" | "update" | "delete", path, data, merge (bool), mergeFields [paths],
//           create (bool: fails with already-exists when the document exists)}
// Values are the codec's plus the records below (timestamps, document references, field values).
#pragma once

#include "docstore/document_reference.h"
#include "docstore/field_value.h"
#include "docstore/snapshot.h"
#include "docstore/timestamp.h"
#include "engine/codec.h"

#include <QLatin1String>

namespace plugins::cloud_firestore {

inline constexpr const char* kRegistrarName = "CloudFirestorePlugin";
inline constexpr const char* kChannel = "vornix/cloud_firestore";
inline constexpr const char* kSnapshotChannel = "vornix/cloud_firestore/snapshots";

inline constexpr QLatin1String kGet{"get"};
inline constexpr QLatin1String kRunQuery{"runQuery"};
inline constexpr QLatin1String kCommit{"commit"};
inline constexpr QLatin1String kListen{"listen"};
inline constexpr QLatin1String kUnlisten{"unlisten"};

inline constexpr QLatin1String kPathKey{"path"};
inline constexpr QLatin1String kQueryKey{"query"};
inline constexpr QLatin1String kWritesKey{"writes"};
inline constexpr QLatin1String kIdKey{"id"};
inline constexpr QLatin1String kSnapshotKey{"snapshot"};
inline constexpr QLatin1String kErrorKey{"error"};
inline constexpr QLatin1String kCodeKey{"code"};
inline constexpr QLatin1String kMessageKey{"message"};

inline constexpr QLatin1String kCollectionPathKey{"collectionPath"};
inline constexpr QLatin1String kCollectionIdKey{"collectionId"};
inline constexpr QLatin1String kGroupKey{"group"};
inline constexpr QLatin1String kWhereKey{"where"};
inline constexpr QLatin1String kOrderByKey{"orderBy"};
inline constexpr QLatin1String kFieldKey{"field"};
inline constexpr QLatin1String kDescendingKey{"descending"};
inline constexpr QLatin1String kLimitKey{"limit"};
inline constexpr QLatin1String kLimitToLastKey{"limitToLast"};
inline constexpr QLatin1String kStartAtKey{"startAt"};
inline constexpr QLatin1String kStartAfterKey{"startAfter"};
inline constexpr QLatin1String kEndAtKey{"endAt"};
inline constexpr QLatin1String kEndBeforeKey{"endBefore"};
inline constexpr QLatin1String kOpKey{"op"};
inline constexpr QLatin1String kValueKey{"value"};
inline constexpr QLatin1String kAndKey{"and"};
inline constexpr QLatin1String kOrKey{"or"};

inline constexpr QLatin1String kTypeKey{"type"};
inline constexpr QLatin1String kDataKey{"data"};
inline constexpr QLatin1String kMergeKey{"merge"};
inline constexpr QLatin1String kMergeFieldsKey{"mergeFields"};
inline constexpr QLatin1String kCreateKey{"create"};
inline constexpr QLatin1String kSet{"set"};
inline constexpr QLatin1String kUpdate{"update"};
inline constexpr QLatin1String kDelete{"delete"};

inline constexpr QLatin1String kInvalidArgument{"invalid-argument"};
inline constexpr QLatin1String kUnavailable{"unavailable"};

// Record tags of the service's codec.
enum RecordTag : quint8 {
    kTimestampTag = 128,
    kReferenceTag = 129,
    kFieldValueTag = 130,
    kDocumentSnapshotTag = 131,
    kQuerySnapshotTag = 132,
};

namespace detail {

inline QString readText(engine::CodecReader& r) {
    const QVariant v = r.readValue();
    if (v.metaType().id() != QMetaType::QString) throw engine::CodecError("expected a text");
    return v.toString();
}

template <typename T>
T readRecord(engine::CodecReader& r) {
    const QVariant v = r.readValue();
    if (v.metaType() != QMetaType::fromType<T>()) throw engine::CodecError("expected a record");
    return v.value<T>();
}

inline void writeSnapshot(engine::CodecWriter& w, const docstore::DocumentSnapshot& s) {
    w.writeValue(s.path);
    w.writeByte(s.exists ? 1 : 0);
    w.writeValue(s.data);
    w.writeValue(QVariant::fromValue(s.createTime));
    w.writeValue(QVariant::fromValue(s.updateTime));
}

inline docstore::DocumentSnapshot readSnapshot(engine::CodecReader& r) {
    docstore::DocumentSnapshot s;
    s.path = readText(r);
    const quint8 exists = r.readByte();
    if (exists > 1) throw engine::CodecError("bad flag");
    s.exists = exists == 1;
    const QVariant data = r.readValue();
    if (data.metaType().id() != QMetaType::QVariantMap) throw engine::CodecError("expected a map");
    s.data = data.toMap();
    s.createTime = readRecord<docstore::Timestamp>(r);
    s.updateTime = readRecord<docstore::Timestamp>(r);
    return s;
}

}  // namespace detail

// The codec of both sides: the standard one plus the service's records.
inline const engine::StandardCodec& codec() {
    static const engine::StandardCodec instance = [] {
        using docstore::Timestamp;
        engine::StandardCodec c;
        c.registerRecord<Timestamp>(
            kTimestampTag,
            [](engine::CodecWriter& w, const Timestamp& t) {
                w.writeInt64(t.seconds);
                w.writeInt64(t.nanoseconds);
            },
            [](engine::CodecReader& r) {
                Timestamp t;
                t.seconds = r.readInt64();
                const qint64 nanos = r.readInt64();
                if (nanos < 0 || nanos > 999'999'999) throw engine::CodecError("bad timestamp");
                t.nanoseconds = static_cast<qint32>(nanos);
                return t;
            });
        c.registerRecord<docstore::DocumentReference>(
            kReferenceTag, [](engine::CodecWriter& w, const docstore::DocumentReference& ref) { w.writeValue(ref.path); },
            [](engine::CodecReader& r) { return docstore::DocumentReference{detail::readText(r)}; });
        c.registerRecord<docstore::FieldValue>(
            kFieldValueTag,
            [](engine::CodecWriter& w, const docstore::FieldValue& f) {
                w.writeByte(static_cast<quint8>(f.kind));
                w.writeValue(f.operand);
                w.writeValue(f.elements);
            },
            [](engine::CodecReader& r) {
                docstore::FieldValue f;
                const quint8 kind = r.readByte();
                if (kind > static_cast<quint8>(docstore::FieldValue::Kind::Delete)) throw engine::CodecError("bad field value");
                f.kind = static_cast<docstore::FieldValue::Kind>(kind);
                f.operand = r.readValue();
                const QVariant elements = r.readValue();
                if (elements.metaType().id() != QMetaType::QVariantList) throw engine::CodecError("expected a list");
                f.elements = elements.toList();
                return f;
            });
        c.registerRecord<docstore::DocumentSnapshot>(kDocumentSnapshotTag, detail::writeSnapshot, detail::readSnapshot);
        c.registerRecord<docstore::QuerySnapshot>(
            kQuerySnapshotTag,
            [](engine::CodecWriter& w, const docstore::QuerySnapshot& q) {
                w.writeSize(static_cast<quint64>(q.documents.size()));
                for (const auto& d : q.documents) detail::writeSnapshot(w, d);
                w.writeSize(static_cast<quint64>(q.changes.size()));
                for (const auto& c : q.changes) {
                    w.writeByte(static_cast<quint8>(c.type));
                    w.writeInt64(c.oldIndex);
                    w.writeInt64(c.newIndex);
                    detail::writeSnapshot(w, c.document);
                }
            },
            [](engine::CodecReader& r) {
                docstore::QuerySnapshot q;
                const quint64 n = r.readSize();
                if (n > static_cast<quint64>(r.remaining())) throw engine::CodecError("bad count");
                for (quint64 i = 0; i < n; ++i) q.documents.append(detail::readSnapshot(r));
                const quint64 m = r.readSize();
                if (m > static_cast<quint64>(r.remaining())) throw engine::CodecError("bad count");
                for (quint64 i = 0; i < m; ++i) {
                    docstore::DocumentChange c;
                    const quint8 type = r.readByte();
                    if (type > static_cast<quint8>(docstore::DocumentChange::Type::Removed)) throw engine::CodecError("bad change");
                    c.type = static_cast<docstore::DocumentChange::Type>(type);
                    const qint64 oldIndex = r.readInt64(), newIndex = r.readInt64();
                    if (oldIndex < -1 || newIndex < -1 || oldIndex > INT_MAX || newIndex > INT_MAX) throw engine::CodecError("bad index");
                    c.oldIndex = static_cast<int>(oldIndex);
                    c.newIndex = static_cast<int>(newIndex);
                    c.document = detail::readSnapshot(r);
                    q.changes.append(c);
                }
                return q;
            });
        return c;
    }();
    return instance;
}

}  // namespace plugins::cloud_firestore
