/*
 * Each builder copies the query and changes one part of its wire map, so every call returns a new
 * query and the original stays usable. The map gathers the filter, the sort orders, the limit with
 * its direction, and at most one start and one end cursor. get() sends the map once as runQuery,
 * and snapshots() registers it with the snapshot router.
 */
#include "plugins/cloud_firestore/client/query.h"

#include "engine/method_channel.h"
#include "plugins/cloud_firestore/client/firestore_call.h"
#include "plugins/cloud_firestore/client/query_snapshot.h"
#include "plugins/cloud_firestore/client/snapshot_router.h"
#include "plugins/cloud_firestore/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::cloud_firestore {

namespace {
QVariantMap queryArgs(const QVariantMap& wire) { return {{kQueryKey, wire}}; }
}  // namespace

// A second filter turns the where entry into an AND of both, and later filters append to it, e.g.
// where(a).where(b).where(c) gives AND[a,b,c]. An existing top-level AND is extended, while an OR
// is wrapped as the AND's first member.
Query Query::where(const Filter& filter) const {
    Query q = *this;
    const QVariant existing = q._wire.value(kWhereKey);
    if (!existing.isValid()) {
        q._wire.insert(kWhereKey, filter.toWire());
    } else {
        QVariantMap combined = existing.toMap();
        if (combined.contains(kAndKey)) {
            QVariantList all = combined.value(kAndKey).toList();
            all.append(filter.toWire());
            combined.insert(kAndKey, all);
        } else {
            combined = QVariantMap{{kAndKey, QVariantList{existing, filter.toWire()}}};
        }
        q._wire.insert(kWhereKey, combined);
    }
    return q;
}

Query Query::orderBy(const QString& field, bool descending) const {
    Query q = *this;
    QVariantList orders = q._wire.value(kOrderByKey).toList();
    orders.append(QVariantMap{{kFieldKey, field}, {kDescendingKey, descending}});
    q._wire.insert(kOrderByKey, orders);
    return q;
}

Query Query::limit(int n) const {
    Query q = *this;
    // limit and limitToLast share one count and a direction flag, so whichever is called later
    // wins.
    q._wire.insert(kLimitKey, qint64(n));
    q._wire.insert(kLimitToLastKey, false);
    return q;
}

Query Query::limitToLast(int n) const {
    Query q = *this;
    q._wire.insert(kLimitKey, qint64(n));
    q._wire.insert(kLimitToLastKey, true);
    return q;
}

Query Query::withCursor(QStringView key, const QVariantList& values) const {
    Query q = *this;
    // The prefix decides whether this is a start or an end cursor; the key itself is used as the
    // wire key.
    const bool start = key.startsWith(u"start");
    // One start and one end cursor at most: a new one replaces the earlier of its kind.
    q._wire.remove(start ? kStartAtKey : kEndAtKey);
    q._wire.remove(start ? kStartAfterKey : kEndBeforeKey);
    q._wire.insert(key.toString(), values);
    return q;
}

QCoro::Task<QuerySnapshot> Query::get() const {
    const QVariant args = queryArgs(_wire);
    const QVariant result = co_await call(kRunQuery, args);
    co_return QuerySnapshot(result.value<docstore::QuerySnapshot>());
}

ListenerRegistration Query::snapshots(std::function<void(const QuerySnapshot&)> onSnapshot,
                                      std::function<void(const FirestoreException&)> onError) const {
    // Each raw record from the router is wrapped as a QuerySnapshot, and the returned handle keeps
    // the listener alive until it is removed or destroyed.
    const qint64 id = SnapshotRouter::instance().listen(
        queryArgs(_wire),
        [onSnapshot](const QVariant& record) { onSnapshot(QuerySnapshot(record.value<docstore::QuerySnapshot>())); },
        std::move(onError));
    return ListenerRegistration(id);
}

}  // namespace plugins::cloud_firestore
