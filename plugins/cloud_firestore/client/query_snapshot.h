// The result of a query: its documents in order and, for live queries, the changes since the
// previous snapshot (every document as added in the first one).
#pragma once

#include "docstore/snapshot.h"
#include "plugins/cloud_firestore/client/document_change.h"
#include "plugins/cloud_firestore/client/document_snapshot.h"

#include <QList>

namespace plugins::cloud_firestore {

class QuerySnapshot {
public:
    QuerySnapshot() = default;
    explicit QuerySnapshot(const docstore::QuerySnapshot& snapshot);

    const QList<DocumentSnapshot>& docs() const { return _docs; }
    const QList<DocumentChange>& docChanges() const { return _changes; }
    int size() const { return static_cast<int>(_docs.size()); }
    bool empty() const { return _docs.isEmpty(); }

private:
    QList<DocumentSnapshot> _docs;
    QList<DocumentChange> _changes;
};

}  // namespace plugins::cloud_firestore
