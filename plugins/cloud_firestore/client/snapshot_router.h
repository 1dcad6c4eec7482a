// Delivers the host's snapshots to the application's listeners. All listeners share one channel
// from the host; each snapshot names its listener. Internal to the client.
#pragma once

#include "engine/binary_messenger.h"
#include "plugins/cloud_firestore/client/firestore_exception.h"

#include <QVariant>

#include <functional>
#include <map>

namespace plugins::cloud_firestore {

class SnapshotRouter {
public:
    using OnSnapshot = std::function<void(const QVariant& snapshotRecord)>;
    using OnError = std::function<void(const FirestoreException& error)>;

    static SnapshotRouter& instance();

    // Registers a listener and asks the host to start it with the given arguments (a path or a
    // query); returns its id.
    qint64 listen(QVariantMap arguments, OnSnapshot onSnapshot, OnError onError);
    void remove(qint64 id);
    bool isActive(qint64 id) const { return _listeners.count(id) > 0; }

private:
    struct Listener {
        OnSnapshot onSnapshot;
        OnError onError;
    };
    void ensureHandler();
    void dispatch(const QByteArray& message);
    void fail(qint64 id, const FirestoreException& error);

    engine::BinaryMessenger* _messenger = nullptr;
    quint64 _generation = 0;   // of the app messenger the handler was set on (0: none yet)
    std::map<qint64, Listener> _listeners;
    qint64 _next = 1;
};

}  // namespace plugins::cloud_firestore
