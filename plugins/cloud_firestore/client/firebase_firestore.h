// The application's entry to the document database.
#pragma once

#include "plugins/cloud_firestore/client/collection_reference.h"
#include "plugins/cloud_firestore/client/document_reference.h"
#include "plugins/cloud_firestore/client/document_snapshot.h"
#include "plugins/cloud_firestore/client/firestore_exception.h"
#include "plugins/cloud_firestore/client/query.h"
#include "plugins/cloud_firestore/client/query_snapshot.h"
#include "plugins/cloud_firestore/client/write_batch.h"

namespace plugins::cloud_firestore {

// Holds no state. Its methods only build references, queries and batches; traffic with the host
// starts when those are used.
class FirebaseFirestore {
public:
    static FirebaseFirestore& instance();

    // Paths are not checked here; a bad one surfaces as a FirestoreException when the reference is
    // read or written.
    CollectionReference collection(const QString& path) const { return CollectionReference(path); }
    DocumentReference doc(const QString& path) const { return DocumentReference(path); }
    // Every collection with this id, wherever it lies.
    Query collectionGroup(const QString& collectionId) const;
    // Each call returns a new, empty batch.
    WriteBatch batch() const { return WriteBatch(); }
};

}  // namespace plugins::cloud_firestore
