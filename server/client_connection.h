// One program's connection to the server: its WebSocket, its seat (the account it signed in as, and
// nothing else), and its own instances of the backend-service bridges, fed with the channel messages
// the program sends, exactly as its own process would feed them.
#pragma once

#include "server/wire/frame.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QTimer;
class QWebSocket;

namespace backend {
class AuthService;
class Clock;
class Outbox;
class Seat;
class SqliteDb;
}  // namespace backend
namespace engine {
class PluginRegistry;
}

namespace server {

class ConnectionMessenger;
class SessionCredentials;

class ClientConnection : public QObject {
    Q_OBJECT
public:
    struct Services {
        SessionCredentials* credentials = nullptr;
        std::shared_ptr<backend::SqliteDb> accounts;
        const backend::Clock* clock = nullptr;
        backend::Outbox* outbox = nullptr;
        // Registers the backend-service bridges of one connection on `registry`.
        std::function<void(engine::PluginRegistry* registry)> registerBridges;
        int helloTimeoutMs = 10000;
        int heartbeatMs = 15000;
    };

    // Takes the socket (already upgraded to a WebSocket).
    ClientConnection(QWebSocket* socket, Services services, QObject* parent = nullptr);
    ~ClientConnection() override;

    QString uid() const;
    QString peerAddress() const { return _peer; }
    // The credential this connection holds now (empty: none).
    const QString& credential() const { return _credential; }
    // Ends the connection with a refusal the program can show.
    void refuse(const QString& code, const QString& message);
    // Signs the connection out (its account was deleted elsewhere); its credential ends with it.
    void signOut();
    // Sends a frame now (nothing once the socket is gone).
    void sendFrame(const wire::Frame& frame);

Q_SIGNALS:
    // The program introduced itself (a hello of this server's protocol).
    void introduced();
    // The credential was ended by this connection (a sign-out or another user's sign-in): the server
    // closes the other connections that present it.
    void credentialEnded(const QString& credential);
    // The socket is gone; the connection deletes itself once its calls in progress have answered.
    void closed(server::ClientConnection* connection);

private:
    void onMessage(const QByteArray& bytes);
    void onHello(const wire::Frame& hello);
    void onSignInChanged();
    void onSocketGone();
    void finishWhenIdle();
    void heartbeat();

    QPointer<QWebSocket> _socket;
    Services _services;
    QString _peer;
    bool _greeted = false;
    bool _gone = false;
    QString _credential;
    QString _credentialUid;
    std::unique_ptr<backend::AuthService> _auth;
    backend::Seat* _seat = nullptr;  // child; parent of the registry and so of the bridges
    ConnectionMessenger* _messenger = nullptr;  // outlives the connection (see the source)
    QTimer* _helloTimer = nullptr;
    QTimer* _heartbeat = nullptr;
    bool _pongDue = false;
};

}  // namespace server
