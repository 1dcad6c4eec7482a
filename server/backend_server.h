// The server: a (TLS) WebSocket listener whose every connection gets its own seat and bridges over
// the one backend of this process.
#pragma once

#include "server/client_connection.h"
#include "server/server_config.h"

#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QWebSocket;

namespace backend {
class Backend;
class SqliteDb;
namespace live {
class LiveServer;
}
}  // namespace backend
namespace engine {
class PluginRegistry;
}

namespace server {

class Entrance;
class SessionCredentials;

class BackendServer : public QObject {
    Q_OBJECT
public:
    // The bridges every connection gets (the backend-service ones), with `live` the live-voice
    // endpoint they share.
    static void registerBackendBridges(engine::PluginRegistry* registry, backend::live::LiveServer* live);

    BackendServer(ServerConfig config, backend::Backend& backend, QObject* parent = nullptr);
    ~BackendServer() override;

    // Starts listening. Throws std::runtime_error (a refused configuration, a certificate that cannot
    // be read, an address in use).
    void start();
    // Closes every connection and stops listening.
    void stop();
    quint16 port() const;
    // The live-voice endpoint (listening from its first use).
    backend::live::LiveServer& liveVoice() { return *_live; }
    const QList<ClientConnection*>& connections() const { return _connections; }
    // How many connections of `address` are open and have not yet introduced themselves.
    int waitingFrom(const QHostAddress& address) const;

Q_SIGNALS:
    void connectionOpened(server::ClientConnection* connection);
    void connectionClosed(server::ClientConnection* connection);

private:
    void accept(QWebSocket* socket);

    ServerConfig _config;
    backend::Backend& _backend;
    std::unique_ptr<SessionCredentials> _credentials;
    std::shared_ptr<backend::SqliteDb> _accounts;  // shared by every connection's sign-in
    Entrance* _entrance = nullptr;
    backend::live::LiveServer* _live = nullptr;
    QList<ClientConnection*> _connections;
};

}  // namespace server
