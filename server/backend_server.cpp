/*
 * Runs the network side of the server. An Entrance accepts sockets, and each one upgraded to a
 * WebSocket is wrapped by accept in a ClientConnection given the session credentials, account
 * store, clock, outbox and a callback that registers the backend plugins on its registry. start
 * must run first: it opens the session store, starts the live endpoint, forwards account deletions
 * and topic messages to the open connections, then listens, throwing when it cannot. _connections
 * is the list every broadcast walks, and a connection leaves it when it reports closed. stop
 * closes the entrance and refuses each open connection; the destructor calls stop.
 */
#include "server/backend_server.h"

#include "backend/auth/auth_service.h"
#include "backend/live/live_server.h"
#include "backend/messaging/messaging_service.h"
#include "backend/runtime/backend.h"
#include "engine/codec.h"
#include "engine/plugin_registry.h"
#include "plugins/analytics/host/analytics_plugin.h"
#include "plugins/auth/host/auth_plugin.h"
#include "plugins/cloud_firestore/host/cloud_firestore_plugin.h"
#include "plugins/cloud_functions/host/cloud_functions_plugin.h"
#include "plugins/firebase_core/host/firebase_core_plugin.h"
#include "plugins/realtime_database/host/realtime_database_plugin.h"
#include "plugins/storage/host/storage_plugin.h"
#include "server/entrance.h"
#include "server/session_credentials.h"
#include "server/wire/bridged_channels.h"

#include <QLoggingCategory>
#include <QWebSocket>

#include <stdexcept>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcServer, "vornix.server")

namespace server {

namespace {
// Throws, so a failed start reaches its caller as a std::runtime_error carrying the reason.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }
}  // namespace

// Called once per connection with that connection's registry; storage is registered as NotTrusted,
// and firebase core receives the live server, which is null once it has been deleted.
void BackendServer::registerBackendBridges(engine::PluginRegistry* registry, backend::live::LiveServer* live) {
    using namespace plugins;
    auto registrar = [registry](const char* name) { return registry->registrarForPlugin(QString::fromLatin1(name)); };
    cloud_firestore::CloudFirestorePlugin::registerWithRegistrar(registrar(cloud_firestore::kRegistrarName));
    cloud_functions::CloudFunctionsPlugin::registerWithRegistrar(registrar(cloud_functions::kRegistrarName));
    auth::AuthPlugin::registerWithRegistrar(registrar(auth::kRegistrarName));
    realtime_database::RealtimeDatabasePlugin::registerWithRegistrar(registrar(realtime_database::kRegistrarName));
    analytics::AnalyticsPlugin::registerWithRegistrar(registrar(analytics::kRegistrarName));
    storage::StoragePlugin::registerWithRegistrar(registrar(storage::kRegistrarName), storage::StoragePlugin::Files::NotTrusted);
    firebase_core::FirebaseCorePlugin::registerWithRegistrar(registrar(firebase_core::kRegistrarName), live);
}

BackendServer::BackendServer(ServerConfig config, backend::Backend& backend, QObject* parent)
    : QObject(parent), _config(std::move(config)), _backend(backend) {}

BackendServer::~BackendServer() { stop(); }

void BackendServer::start() {
    _config.check();
    // Sessions are kept in server_sessions.sqlite under the backend's data paths and are timed by
    // the backend clock.
    _credentials = std::make_unique<SessionCredentials>(_backend.paths().data(u"server_sessions.sqlite"_s), _backend.clock());
    _accounts = _backend.auth().accountsStore();
    // One endpoint for every program: it relays with the server's key, which never leaves it.
    _live = new backend::live::LiveServer(plugins::firebase_core::FirebaseCorePlugin::defaultRecognizer(), this);
    _live->setUpstream(plugins::firebase_core::FirebaseCorePlugin::defaultUpstream());
    _live->servePublicly(_config.publicAccess(_config.liveVoicePort));
    _entrance = new Entrance(_config.usesTls() ? std::optional(_config.tlsConfiguration()) : std::nullopt,
                             _config.helloTimeoutMs, _config.maxWaitingPerAddress, this);
    connect(_entrance, &Entrance::upgraded, this, &BackendServer::accept);
    // A deleted account is signed out wherever it is connected, and none of its credentials holds.
    connect(&_backend.auth(), &backend::AuthService::accountDeleted, this, [this](const QString& uid) {
        // Every credential of the uid ends before its connections sign out; the loop walks a copy
        // of _connections, so it is unaffected if the list changes during signOut.
        _credentials->endAllOf(uid);
        for (ClientConnection* c : QList<ClientConnection*>(_connections))
            if (c->uid() == uid) c->signOut();
    });
    // A message to a person's topic reaches each of their connected programs.
    connect(&_backend.messaging(), &backend::messaging::MessagingService::sent, this, [this](const QVariantMap& message) {
        const QString target = message.value(u"from"_s).toString();
        if (!target.startsWith(u"/topics/"_s)) return;
        // Only messages whose "from" is a topic are relayed, and the uid is what follows the 8
        // characters of "/topics/": "/topics/u42" reaches connections signed in as u42. The
        // message is encoded once for all of them, and an empty uid matches nobody.
        const QString uid = target.mid(8);
        const QByteArray bytes = engine::StandardCodec::standard().encode(message);
        for (ClientConnection* c : std::as_const(_connections))
            if (!uid.isEmpty() && c->uid() == uid) c->sendFrame(wire::Frame::push(QString::fromLatin1(wire::kPushChannel), bytes));
    });
    // Listening comes after all the wiring, so no socket is upgraded before accept is connected.
    if (!_entrance->listen(_config.listen, _config.port))
        fail(u"Cannot listen on %1:%2: %3"_s.arg(_config.listen.toString()).arg(_config.port).arg(_entrance->errorString()));
    qCInfo(lcServer).noquote() << "Server: listening on" << _config.listen.toString() << "port" << port()
                               << (_config.usesTls() ? "with TLS" : "without TLS (loopback only)");
}

void BackendServer::stop() {
    if (_entrance) _entrance->close();
    // Each connection is refused with the code server-stopping; it leaves _connections only when
    // it reports closed.
    for (ClientConnection* c : std::as_const(_connections)) c->refuse(u"server-stopping"_s, u"The server is stopping."_s);
}

// Both this and port answer 0 before start has created the entrance.
int BackendServer::waitingFrom(const QHostAddress& address) const { return _entrance ? _entrance->waitingFrom(address) : 0; }

quint16 BackendServer::port() const { return _entrance ? _entrance->serverPort() : 0; }

void BackendServer::accept(QWebSocket* socket) {
    ClientConnection::Services services;
    services.credentials = _credentials.get();
    services.accounts = _accounts;
    services.clock = &_backend.clock();
    services.outbox = &_backend.outbox();
    // The live server is held by a QPointer, so a connection registered after its deletion passes
    // null rather than a dangling pointer.
    services.registerBridges = [live = QPointer<backend::live::LiveServer>(_live)](engine::PluginRegistry* registry) {
        registerBackendBridges(registry, live.data());
    };
    services.helloTimeoutMs = _config.helloTimeoutMs;
    services.heartbeatMs = _config.heartbeatMs;
    // The connection is a child of the server, so it is deleted with the server at the latest.
    auto* connection = new ClientConnection(socket, std::move(services), this);
    _connections.append(connection);
    // Once it has introduced itself it no longer counts against its address.
    connect(connection, &ClientConnection::introduced, _entrance, [entrance = _entrance, socket] { entrance->admit(socket); });
    connect(connection, &ClientConnection::closed, this, [this](ClientConnection* c) {
        // The connection is removed before connectionClosed is emitted, so listeners already see
        // the list without it.
        _connections.removeAll(c);
        Q_EMIT connectionClosed(c);
    });
    // A credential ended by one connection (a sign-out) ends the others that present it.
    connect(connection, &ClientConnection::credentialEnded, this, [this, connection](const QString& credential) {
        // The connection that ended the credential is skipped; every other one presenting it is
        // refused with session-ended.
        for (ClientConnection* other : std::as_const(_connections))
            if (other != connection && other->credential() == credential)
                other->refuse(u"session-ended"_s, u"This session was ended."_s);
    });
    // Emitted only after the connection is in the list and all of its signals are wired.
    Q_EMIT connectionOpened(connection);
}

}  // namespace server
