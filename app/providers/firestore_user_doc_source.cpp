/*
 * Maps each live snapshot of users/{uid} to a UserDocSnapshot holding its id, existence flag and
 * field map, which buildUserDocStream then turns into the profile.
 */
#include "app/providers/firestore_user_doc_source.h"

#include "app/services/live_query.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"

using namespace Qt::StringLiterals;
using namespace plugins::cloud_firestore;

kit::Stream<UserDocSnapshot> FirestoreUserDocSource::watchUserDoc(const QString& uid) {
    return live_query::snapshots(FirebaseFirestore::instance().doc(u"users/"_s + uid)).map([](const DocumentSnapshot& doc) {
        return UserDocSnapshot{doc.id(), doc.exists(), doc.data()};
    });
}
