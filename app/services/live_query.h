// Live document-store reads as application streams: a query's or a document's snapshots, with the
// store's failures as error events.
#pragma once

#include "kit/async/stream.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"

namespace live_query {

// A snapshot now, then one after every change of the result; cancelling the subscription removes the
// store listener.
kit::Stream<plugins::cloud_firestore::QuerySnapshot> snapshots(const plugins::cloud_firestore::Query& query);
kit::Stream<plugins::cloud_firestore::DocumentSnapshot> snapshots(const plugins::cloud_firestore::DocumentReference& doc);

// The store's failure as an application error (its code and text).
kit::Error toError(const plugins::cloud_firestore::FirestoreException& e);

}  // namespace live_query
