#include "server/entrance.h"

#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <unistd.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcEntrance, "vornix.server.entrance")

namespace server {

namespace {
constexpr auto kDeadlineName = "vornix-entrance-deadline";
constexpr int kListenBacklog = 1024;
}  // namespace

Entrance::Entrance(std::optional<QSslConfiguration> tls, int deadlineMs, int maxWaitingPerAddress, QObject* parent)
    : QTcpServer(parent), _tls(std::move(tls)), _deadlineMs(deadlineMs), _maxWaitingPerAddress(maxWaitingPerAddress),
      _ws(new QWebSocketServer(u"vornix-server"_s, QWebSocketServer::NonSecureMode, this)) {
    // The TLS is ours; the WebSocket server upgrades the decrypted connection within the same deadline.
    _ws->setHandshakeTimeout(deadlineMs);
    // A burst of connections waits in the kernel's queue until taken, rather than being left
    // half-made there (the client then believes it is connected and nobody ever answers it).
    setListenBacklogSize(kListenBacklog);
    connect(_ws, &QWebSocketServer::newConnection, this, &Entrance::onUpgraded);
}

Entrance::~Entrance() = default;

void Entrance::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket = _tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    const QHostAddress from = socket->peerAddress();
    if (_waiting.value(from) >= _maxWaitingPerAddress) {
        qCDebug(lcEntrance).noquote() << "Server: too many connections from" << from.toString()
                                      << "have not introduced themselves; one more is closed";
        socket->abort();
        delete socket;
        return;
    }
    hold(socket, from);
    _upgrading.append(socket);
    connect(socket, &QObject::destroyed, this, [this](QObject* gone) {
        _upgrading.removeOne(static_cast<QTcpSocket*>(gone));
        release(gone);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto* deadline = new QTimer(socket);
    deadline->setObjectName(QString::fromLatin1(kDeadlineName));
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    deadline->start(_deadlineMs);
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        tls->setSslConfiguration(*_tls);
        connect(tls, &QSslSocket::encrypted, this, [this, tls] { _ws->handleConnection(tls); });
        // A failed handshake ends the connection (and so deletes it).
        connect(tls, &QSslSocket::errorOccurred, tls, [tls] { tls->abort(); });
        tls->startServerEncryption();
    } else {
        _ws->handleConnection(socket);
    }
}

void Entrance::onUpgraded() {
    while (QWebSocket* socket = _ws->nextPendingConnection()) {
        // The WebSocket uses its TCP connection without owning it: found by its peer, it becomes the
        // WebSocket's child, so that both go together.
        QTcpSocket* tcp = nullptr;
        for (QTcpSocket* t : std::as_const(_upgrading))
            if (t->peerPort() == socket->peerPort() && t->peerAddress() == socket->peerAddress()) tcp = t;
        socket->setParent(nullptr);
        if (!tcp) {  // gone meanwhile
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _upgrading.removeOne(tcp);
        disconnect(tcp, nullptr, this, nullptr);
        disconnect(tcp, nullptr, tcp, nullptr);  // the WebSocket sees to its ending now
        delete tcp->findChild<QTimer*>(QString::fromLatin1(kDeadlineName), Qt::FindDirectChildrenOnly);
        tcp->setParent(socket);
        // From here the connection's hello deadline holds; it counts until it says hello or goes.
        const QHostAddress from = _held.value(tcp);
        release(tcp);
        hold(socket, from);
        connect(socket, &QObject::destroyed, this, [this](QObject* gone) { release(gone); });
        Q_EMIT upgraded(socket);
    }
}

void Entrance::admit(const QWebSocket* socket) { release(socket); }

void Entrance::hold(const QObject* key, const QHostAddress& from) {
    _held.insert(key, from);
    ++_waiting[from];
}

void Entrance::release(const QObject* key) {
    const auto it = _held.constFind(key);
    if (it == _held.cend()) return;
    const auto count = _waiting.find(*it);
    if (count != _waiting.end() && --*count <= 0) _waiting.erase(count);
    _held.erase(it);
}

}  // namespace server
