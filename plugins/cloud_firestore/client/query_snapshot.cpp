/*
 * Converts a store query snapshot into the client's form. Each document is wrapped as a
 * DocumentSnapshot in its original order. Each change is copied with its type mapped to the client
 * enum and both indices kept.
 */
#include "plugins/cloud_firestore/client/query_snapshot.h"

namespace plugins::cloud_firestore {

QuerySnapshot::QuerySnapshot(const docstore::QuerySnapshot& snapshot) {
    for (const docstore::DocumentSnapshot& d : snapshot.documents) _docs.append(DocumentSnapshot(d));
    for (const docstore::DocumentChange& c : snapshot.changes) {
        DocumentChange change;
        // Any store type other than Added or Modified becomes removed.
        change.type = c.type == docstore::DocumentChange::Type::Added      ? DocumentChange::Type::added
                      : c.type == docstore::DocumentChange::Type::Modified ? DocumentChange::Type::modified
                                                                           : DocumentChange::Type::removed;
        change.doc = DocumentSnapshot(c.document);
        change.oldIndex = c.oldIndex;
        change.newIndex = c.newIndex;
        _changes.append(change);
    }
}

}  // namespace plugins::cloud_firestore
