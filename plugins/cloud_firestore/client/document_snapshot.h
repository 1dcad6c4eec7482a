// One document as read: its reference, whether it exists, and its fields.
#pragma once

#include "docstore/snapshot.h"
#include "plugins/cloud_firestore/client/document_reference.h"

#include <QVariantMap>

namespace plugins::cloud_firestore {

class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    explicit DocumentSnapshot(docstore::DocumentSnapshot snapshot) : _s(std::move(snapshot)) {}

    QString id() const { return _s.id(); }
    DocumentReference reference() const { return DocumentReference(_s.path); }
    bool exists() const { return _s.exists; }
    // The fields; empty when the document does not exist.
    const QVariantMap& data() const { return _s.data; }
    // A field by dotted path ("meta.level"); invalid when absent.
    QVariant get(const QString& fieldPath) const;
    Timestamp createTime() const { return _s.createTime; }
    Timestamp updateTime() const { return _s.updateTime; }

private:
    docstore::DocumentSnapshot _s;
};

}  // namespace plugins::cloud_firestore
