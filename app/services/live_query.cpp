/*
 * Turns the store's callback listeners into kit streams. Each subscription to a returned stream
 * starts its own listener, whose snapshot and error callbacks feed that subscriber's sink.
 * Cancelling the returned Subscription removes that listener. The query and document overloads
 * have the same shape and share toError.
 */
#include "services/live_query.h"

#include <memory>

namespace live_query {

namespace fs = plugins::cloud_firestore;

kit::Error toError(const fs::FirestoreException& e) { return kit::Error{e.code, e.message}; }

kit::Stream<fs::QuerySnapshot> snapshots(const fs::Query& query) {
    return kit::Stream<fs::QuerySnapshot>([query](kit::Stream<fs::QuerySnapshot>::Sink sink) {
        // Held through a shared pointer so that the cancel callback, captured by value, keeps the
        // registration alive until the subscription removes it.
        auto registration = std::make_shared<fs::ListenerRegistration>(query.snapshots(
            [sink](const fs::QuerySnapshot& snapshot) { sink.add(snapshot); },
            [sink](const fs::FirestoreException& e) { sink.addError(toError(e)); }));
        return kit::Subscription([registration] { registration->remove(); });
    });
}

kit::Stream<fs::DocumentSnapshot> snapshots(const fs::DocumentReference& doc) {
    return kit::Stream<fs::DocumentSnapshot>([doc](kit::Stream<fs::DocumentSnapshot>::Sink sink) {
        auto registration = std::make_shared<fs::ListenerRegistration>(
            doc.snapshots([sink](const fs::DocumentSnapshot& snapshot) { sink.add(snapshot); },
                          [sink](const fs::FirestoreException& e) { sink.addError(toError(e)); }));
        return kit::Subscription([registration] { registration->remove(); });
    });
}

}  // namespace live_query
