// The application's realtime database client: references with set/update/remove/get and
// on-disconnect writes, and the server-time placeholder.
#pragma once

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"

#include <QCoroTask>
#include <QVariant>

namespace plugins::realtime_database {

struct ServerValue {
    // Replaced by the server's time when the write is applied.
    static QVariantMap timestamp();
};

// Writes the server applies when this process's connection ends (normal exit, or at the next start
// after a crash).
class OnDisconnect {
public:
    OnDisconnect(engine::BinaryMessenger* messenger, QString path) : _messenger(messenger), _path(std::move(path)) {}
    QCoro::Task<> set(QVariant value) const;
    QCoro::Task<> update(QVariantMap value) const;
    QCoro::Task<> remove() const;
    QCoro::Task<> cancel() const;

private:
    engine::BinaryMessenger* _messenger;
    QString _path;
};

class DatabaseReference {
public:
    DatabaseReference(engine::BinaryMessenger* messenger, QString path) : _messenger(messenger), _path(std::move(path)) {}
    const QString& path() const { return _path; }
    DatabaseReference child(const QString& relative) const;

    QCoro::Task<> set(QVariant value) const;
    QCoro::Task<> update(QVariantMap value) const;
    QCoro::Task<> remove() const;
    QCoro::Task<QVariant> get() const;
    OnDisconnect onDisconnect() const { return OnDisconnect(_messenger, _path); }

private:
    engine::BinaryMessenger* _messenger;
    QString _path;
};

class FirebaseDatabase {
public:
    explicit FirebaseDatabase(engine::BinaryMessenger* messenger = engine::appMessenger()) : _messenger(messenger) {}
    static FirebaseDatabase instance() { return FirebaseDatabase(engine::appMessenger()); }
    DatabaseReference ref(const QString& path = {}) const { return DatabaseReference(_messenger, path); }
    // Calls `onConnected` at once and each time the connection to the database opens anew; the
    // on-disconnect writes registered before are gone by then. Ends with the subscription.
    [[nodiscard]] engine::EventSubscription onConnected(std::function<void()> onConnected) const;

private:
    engine::BinaryMessenger* _messenger;
};

}  // namespace plugins::realtime_database
