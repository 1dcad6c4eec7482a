// A collection by path: a query over all its documents, and the place new documents go.
#pragma once

#include "plugins/cloud_firestore/client/document_reference.h"
#include "plugins/cloud_firestore/client/query.h"

namespace plugins::cloud_firestore {

class CollectionReference : public Query {
public:
    explicit CollectionReference(QString path);

    const QString& path() const { return _path; }
    QString id() const { return _path.section(u'/', -1); }
    // A document of this collection; without an id, a new random 20-character one.
    DocumentReference doc(const QString& id = {}) const;
    // Creates a document with a new id and returns its reference.
    QCoro::Task<DocumentReference> add(QVariantMap data) const;

private:
    QString _path;
};

}  // namespace plugins::cloud_firestore
