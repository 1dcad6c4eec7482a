// The server's door: takes TCP connections, runs their TLS and WebSocket upgrade within a deadline,
// and lets one client address hold only so many connections that have not introduced themselves.
// A connection that never starts TLS, never asks for the upgrade or stalls in either is dropped at
// its deadline, so nobody holds the process's file handles by opening connections and saying nothing.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace server {

class Entrance : public QTcpServer {
    Q_OBJECT
public:
    // `tls` empty: plain connections (loopback only). A connection not upgraded within `deadlineMs`
    // is dropped. An address that already holds `maxWaitingPerAddress` connections not yet admitted
    // has its next ones closed as they come.
    Entrance(std::optional<QSslConfiguration> tls, int deadlineMs, int maxWaitingPerAddress, QObject* parent = nullptr);
    ~Entrance() override;

    // `socket` (one given by upgraded) introduced itself: it no longer counts against its address.
    void admit(const QWebSocket* socket);
    // How many connections of `address` are open and not yet admitted.
    int waitingFrom(const QHostAddress& address) const { return _waiting.value(address); }

Q_SIGNALS:
    // A connection was upgraded. The receiver takes `socket` (parentless; its TCP connection is its
    // child); it counts against its address until admitted or gone.
    void upgraded(QWebSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onUpgraded();
    void hold(const QObject* key, const QHostAddress& from);
    void release(const QObject* key);

    std::optional<QSslConfiguration> _tls;
    int _deadlineMs;
    int _maxWaitingPerAddress;
    QWebSocketServer* _ws;
    QList<QTcpSocket*> _upgrading;  // handed to the WebSocket server, not yet upgraded
    QHash<QHostAddress, int> _waiting;  // per address: connections not yet admitted
    QHash<const QObject*, QHostAddress> _held;  // each counted connection (its TCP or WebSocket) and its address
};

}  // namespace server
