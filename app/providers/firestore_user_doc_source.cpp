#include "app/providers/firestore_user_doc_source.h"

#include "plugins/cloud_firestore/client/firebase_firestore.h"

#include <memory>

using namespace Qt::StringLiterals;
using namespace plugins::cloud_firestore;

kit::Stream<UserDocSnapshot> FirestoreUserDocSource::watchUserDoc(const QString& uid) {
    using Result = kit::Stream<UserDocSnapshot>;
    const QString path = u"users/"_s + uid;
    return Result([path](Result::Sink sink) {
        auto registration = std::make_shared<ListenerRegistration>(FirebaseFirestore::instance().doc(path).snapshots(
            [sink](const DocumentSnapshot& doc) { sink.add({doc.id(), doc.exists(), doc.data()}); },
            [sink](const FirestoreException& e) { sink.addError({e.code, e.message}); }));
        return kit::Subscription([registration] { registration->remove(); });
    });
}
