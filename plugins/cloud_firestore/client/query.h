// A query over one collection or a collection group, built by chaining; get() reads it once,
// snapshots() follows it live.
#pragma once

#include "plugins/cloud_firestore/client/filter.h"
#include "plugins/cloud_firestore/client/listener_registration.h"

#include <QCoroTask>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace plugins::cloud_firestore {

class FirestoreException;
class QuerySnapshot;

class Query {
public:
    Query where(const Filter& filter) const;
    Query where(const QString& field, Op op, const QVariant& value) const { return where(Filter(field, op, value)); }
    Query orderBy(const QString& field, bool descending = false) const;
    Query limit(int n) const;
    Query limitToLast(int n) const;
    // Cursors by the values of the order-by fields, in order.
    Query startAt(const QVariantList& values) const { return withCursor(u"startAt", values); }
    Query startAfter(const QVariantList& values) const { return withCursor(u"startAfter", values); }
    Query endAt(const QVariantList& values) const { return withCursor(u"endAt", values); }
    Query endBefore(const QVariantList& values) const { return withCursor(u"endBefore", values); }

    // Failures throw FirestoreException.
    QCoro::Task<QuerySnapshot> get() const;
    // The first snapshot comes at once (from the event loop), then one per change of the result.
    [[nodiscard]] ListenerRegistration snapshots(std::function<void(const QuerySnapshot&)> onSnapshot,
                                                 std::function<void(const FirestoreException&)> onError = {}) const;

    const QVariantMap& toWire() const { return _wire; }

protected:
    explicit Query(QVariantMap wire) : _wire(std::move(wire)) {}
    friend class FirebaseFirestore;

private:
    Query withCursor(QStringView key, const QVariantList& values) const;
    QVariantMap _wire;
};

}  // namespace plugins::cloud_firestore
