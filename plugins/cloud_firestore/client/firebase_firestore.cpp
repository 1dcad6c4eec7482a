/*
 * Implements the database's references and batches on top of two host methods. Every write, from
 * set, update, remove, add or a WriteBatch, becomes a write map (type, path, data and options).
 * Those maps are sent as a list under the writes key of one commit call, so a single write and a
 * batch take the same route. Reads send the path to get. Live listeners register the same path
 * arguments with the snapshot router, which hands raw records back to be wrapped as snapshots.
 */
#include "plugins/cloud_firestore/client/firebase_firestore.h"

#include "plugins/cloud_firestore/client/firestore_call.h"
#include "plugins/cloud_firestore/client/snapshot_router.h"
#include "plugins/cloud_firestore/protocol.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace plugins::cloud_firestore {

namespace {

// Twenty characters drawn with the system random generator from the 62 letters and digits;
// bounded(62) keeps each index short of the array's trailing null.
QString newDocumentId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(20);
    for (int i = 0; i < 20; ++i) id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
    return id;
}

// create is set only by add(). mergeFields is sent only when merge is set, and only if it is
// non-empty.
QVariantMap setWrite(const QString& path, const QVariantMap& data, const SetOptions& options, bool create = false) {
    QVariantMap w{{kTypeKey, QString(kSet)}, {kPathKey, path}, {kDataKey, data}};
    if (create) w.insert(kCreateKey, true);
    if (options.merge) {
        w.insert(kMergeKey, true);
        if (!options.mergeFields.isEmpty()) w.insert(kMergeFieldsKey, options.mergeFields);
    }
    return w;
}
QVariantMap updateWrite(const QString& path, const QVariantMap& fields) {
    return {{kTypeKey, QString(kUpdate)}, {kPathKey, path}, {kDataKey, fields}};
}
QVariantMap deleteWrite(const QString& path) { return {{kTypeKey, QString(kDelete)}, {kPathKey, path}}; }
QVariantMap commitArgs(const QVariantList& writes) { return {{kWritesKey, writes}}; }
// Built outside the coroutines: g++ 12 cannot take a braced list inside a coroutine body.
QVariantMap oneWrite(const QVariantMap& write) { return commitArgs(QVariantList{write}); }
QVariantMap pathArgs(const QString& path) { return {{kPathKey, path}}; }

}  // namespace

// A function-local static, built on first use and shared by the whole process.
FirebaseFirestore& FirebaseFirestore::instance() {
    static FirebaseFirestore firestore;
    return firestore;
}

// Flagged as a group, so the id is matched wherever such a collection lies rather than read as one
// path.
Query FirebaseFirestore::collectionGroup(const QString& collectionId) const {
    return Query(QVariantMap{{kCollectionIdKey, collectionId}, {kGroupKey, true}});
}

// ---- CollectionReference ---------------------------------------------------------------------

CollectionReference::CollectionReference(QString path)
    : Query(QVariantMap{{kCollectionPathKey, path}}), _path(std::move(path)) {}

// An empty id asks for a random one, so doc() and doc("") both give a new document path.
DocumentReference CollectionReference::doc(const QString& id) const {
    return DocumentReference(_path + u'/' + (id.isEmpty() ? newDocumentId() : id));
}

// The id is chosen on the client before the commit, so the returned reference needs nothing from
// the host's reply; the write is flagged as a create.
QCoro::Task<DocumentReference> CollectionReference::add(QVariantMap data) const {
    const DocumentReference ref = doc();
    const QVariant args = oneWrite(setWrite(ref.path(), data, SetOptions(), true));
    co_await call(kCommit, args);
    co_return ref;
}

// ---- DocumentReference -----------------------------------------------------------------------

CollectionReference DocumentReference::parent() const { return CollectionReference(_path.section(u'/', 0, -2)); }

CollectionReference DocumentReference::collection(const QString& subPath) const {
    return CollectionReference(_path + u'/' + subPath);
}

// The reply should hold a docstore::DocumentSnapshot; a reply of any other type converts to a
// default-constructed one.
QCoro::Task<DocumentSnapshot> DocumentReference::get() const {
    const QVariant args = pathArgs(_path);
    const QVariant result = co_await call(kGet, args);
    co_return DocumentSnapshot(result.value<docstore::DocumentSnapshot>());
}

QCoro::Task<> DocumentReference::set(QVariantMap data, SetOptions options) const {
    const QVariant args = oneWrite(setWrite(_path, data, options));
    co_await call(kCommit, args);
}

QCoro::Task<> DocumentReference::update(QVariantMap fields) const {
    const QVariant args = oneWrite(updateWrite(_path, fields));
    co_await call(kCommit, args);
}

QCoro::Task<> DocumentReference::remove() const {
    const QVariant args = oneWrite(deleteWrite(_path));
    co_await call(kCommit, args);
}

// The router passes back raw records, which are wrapped here before onSnapshot sees them. The
// returned handle owns the listener id, so dropping it stops the listener.
ListenerRegistration DocumentReference::snapshots(std::function<void(const DocumentSnapshot&)> onSnapshot,
                                                  std::function<void(const FirestoreException&)> onError) const {
    const qint64 id = SnapshotRouter::instance().listen(
        pathArgs(_path),
        [onSnapshot](const QVariant& record) { onSnapshot(DocumentSnapshot(record.value<docstore::DocumentSnapshot>())); },
        std::move(onError));
    return ListenerRegistration(id);
}

// ---- WriteBatch ------------------------------------------------------------------------------

WriteBatch& WriteBatch::set(const DocumentReference& doc, const QVariantMap& data, const SetOptions& options) {
    // Writes accumulate in call order, and nothing is sent until commit().
    _writes.append(setWrite(doc.path(), data, options));
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& doc, const QVariantMap& fields) {
    _writes.append(updateWrite(doc.path(), fields));
    return *this;
}

WriteBatch& WriteBatch::remove(const DocumentReference& doc) {
    _writes.append(deleteWrite(doc.path()));
    return *this;
}

QCoro::Task<> WriteBatch::commit() const {
    // All accumulated writes go in one commit call; an empty batch still sends a commit with an
    // empty list.
    const QVariant args = commitArgs(_writes);
    co_await call(kCommit, args);
}

}  // namespace plugins::cloud_firestore
