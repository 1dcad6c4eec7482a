// A document by path: read it once or follow it live, and write it.
#pragma once

#include "plugins/cloud_firestore/client/listener_registration.h"
#include "plugins/cloud_firestore/client/set_options.h"
#include "plugins/cloud_firestore/client/values.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace plugins::cloud_firestore {

class CollectionReference;
class DocumentSnapshot;
class FirestoreException;

class DocumentReference {
public:
    explicit DocumentReference(QString path) : _path(std::move(path)) {}

    const QString& path() const { return _path; }
    QString id() const { return _path.section(u'/', -1); }
    CollectionReference parent() const;
    CollectionReference collection(const QString& subPath) const;
    // The reference as a value to store in a field.
    QVariant toValue() const { return QVariant::fromValue(ReferenceValue{_path}); }

    // Failures throw FirestoreException: "not-found" for update() of a missing document,
    // "permission-denied", "invalid-argument" (bad path, oversize or too deep), ...
    QCoro::Task<DocumentSnapshot> get() const;
    QCoro::Task<> set(QVariantMap data, SetOptions options = {}) const;
    // Keys are dotted field paths; values may be field values (serverTimestamp(), deleteField(), ...).
    QCoro::Task<> update(QVariantMap fields) const;
    QCoro::Task<> remove() const;
    [[nodiscard]] ListenerRegistration snapshots(std::function<void(const DocumentSnapshot&)> onSnapshot,
                                                 std::function<void(const FirestoreException&)> onError = {}) const;

    friend bool operator==(const DocumentReference& a, const DocumentReference& b) { return a._path == b._path; }

private:
    QString _path;
};

}  // namespace plugins::cloud_firestore
