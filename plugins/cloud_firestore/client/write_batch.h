// Writes that commit together, all or none (at most 500).
#pragma once

#include "plugins/cloud_firestore/client/document_reference.h"

#include <QCoroTask>
#include <QVariantList>

namespace plugins::cloud_firestore {

class WriteBatch {
public:
    WriteBatch& set(const DocumentReference& doc, const QVariantMap& data, const SetOptions& options = {});
    WriteBatch& update(const DocumentReference& doc, const QVariantMap& fields);
    WriteBatch& remove(const DocumentReference& doc);
    // Failures throw FirestoreException; nothing of the batch is written then.
    QCoro::Task<> commit() const;

private:
    QVariantList _writes;
};

}  // namespace plugins::cloud_firestore
