#include "backend/live/live_server.h"

#include "backend/common/loopback_host.h"
#include "backend/common/random_id.h"
#include "backend/live/live_frames.h"
#include "backend/live/offline_live_session.h"
#include "backend/live/relay_session.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QMutex>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/socket.h>

#include <utility>
#include <variant>

using namespace Qt::StringLiterals;

namespace backend::live {

namespace {
Q_LOGGING_CATEGORY(lcLiveServer, "vornix.live")
constexpr qint64 kMaxRequestHead = 16 * 1024;
constexpr int kMaxTlsHandshakes = 1024;
}  // namespace

class LiveServer::Keys {
public:
    void add(const QString& key) {
        QMutexLocker lock(&_mutex);
        _keys.append(key);
    }
    void remove(const QString& key) {
        QMutexLocker lock(&_mutex);
        _keys.removeAll(key);
    }
    // Compared in constant time with each key given out.
    bool accepts(const QString& key) const {
        QMutexLocker lock(&_mutex);
        bool found = false;
        for (const QString& k : _keys) found = random::equalSecrets(key, k) || found;
        return found;
    }

private:
    mutable QMutex _mutex;
    QStringList _keys;
};

// What an upgraded socket receives between its move to the LiveServer's thread and its session being
// made there. That thread runs the socket from the move on, and may read the client's first frames
// (its set-up) before the hand-over reaches it: a frame nobody listens to is gone, and the client
// waits for its answer forever. Kept in order, they go to the session as if they came then.
class LiveServer::Arrivals : public QObject {
public:
    using Frame = std::variant<QString, QByteArray>;
    // A child of the socket: it moves with it and listens on its thread.
    explicit Arrivals(QWebSocket* socket) : QObject(socket) {
        connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) { _frames.append(text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this](const QByteArray& bytes) { _frames.append(bytes); });
    }
    QList<Frame> take() { return std::exchange(_frames, {}); }
    // Gives the frames to whoever listens to the socket now, in the order they came.
    static void deliver(QWebSocket* socket, const QList<Frame>& frames) {
        const QPointer<QWebSocket> alive = socket;
        for (const Frame& frame : frames) {
            if (!alive || alive->state() != QAbstractSocket::ConnectedState) return;
            if (const auto* text = std::get_if<QString>(&frame))
                Q_EMIT alive->textMessageReceived(*text);
            else
                Q_EMIT alive->binaryMessageReceived(std::get<QByteArray>(frame));
        }
    }

private:
    QList<Frame> _frames;
};

// The handshake thread: takes connections, checks the request's head, lets the WebSocket server
// upgrade, and hands each upgraded socket to the LiveServer's thread. Made on the LiveServer's
// thread, then moved; deleted there once the handshake thread has ended.
class LiveServer::Gate : public QObject {
public:
    Gate(QString token, std::shared_ptr<Keys> keys, const std::optional<PublicAccess>& access, int deadlineMs,
         std::shared_ptr<std::atomic<int>> pending, QPointer<LiveServer> owner,
         std::function<void(QWebSocket*)> handOverProbe)
        : _token(std::move(token)), _keys(std::move(keys)), _deadlineMs(deadlineMs), _pending(std::move(pending)),
          _owner(owner), _handOverProbe(std::move(handOverProbe)),
          _ws(new QWebSocketServer(u"vornix-live"_s, QWebSocketServer::NonSecureMode, this)) {
        if (access && access->tls) {
            // The TLS is the listener's; the WebSocket handshake then runs over the decrypted socket.
            auto* tls = new QSslServer(this);
            tls->setSslConfiguration(*access->tls);
            tls->setHandshakeTimeout(deadlineMs);
            // A connection in its TLS handshake counts as pending; at the limit nothing more is taken
            // until one ends (each ends within the deadline). Qt's own limit is so low that a few
            // silent connections would leave everyone else unanswered.
            tls->setMaxPendingConnections(kMaxTlsHandshakes);
            _tcp = tls;
        } else {
            _tcp = new QTcpServer(this);
        }
        if (access) {
            _address = access->address;
            _wantedPort = access->port;
            _publicHost = access->hostName.toLower().toUtf8();
            _defaultPort = access->tls ? 443 : 80;
        }
        _ws->setHandshakeTimeout(deadlineMs);
        // A burst of connections waits in the kernel's queue until taken (and refused or served),
        // rather than being left half-made there, where nobody ever answers it.
        _tcp->setListenBacklogSize(SOMAXCONN);
        connect(_tcp, &QTcpServer::newConnection, this, &Gate::onPendingConnection);
        // A TLS connection is pending only once its handshake is done, after its newConnection.
        connect(_tcp, &QTcpServer::pendingConnectionAvailable, this, &Gate::onPendingConnection);
        connect(_ws, &QWebSocketServer::newConnection, this, &Gate::onUpgraded);
    }

    // On the handshake thread: the port listened on, 0 when none.
    quint16 listen(QString* error) {
        if (_tcp->isListening()) return _tcp->serverPort();
        if (!_tcp->listen(_address, _wantedPort)) {
            *error = _tcp->errorString();
            return 0;
        }
        return _tcp->serverPort();
    }

private:
    void onPendingConnection() {
        while (QTcpSocket* socket = _tcp->nextPendingConnection()) {
            if (_pending->load() >= kMaxPendingHandshakes) {
                qCDebug(lcLiveServer) << "Live: too many connections wait for their handshake; one more is refused";
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++*_pending;
            // Counted until it is refused, handed to the upgrade, or gone.
            auto counted = std::make_shared<bool>(true);
            auto release = [pending = _pending, counted] {
                if (std::exchange(*counted, false)) --*pending;
            };
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, this, release);
            auto* deadline = new QTimer(socket);
            deadline->setSingleShot(true);
            connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
            deadline->start(_deadlineMs);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, deadline, release] { inspect(socket, deadline, release); });
            if (socket->bytesAvailable() > 0) inspect(socket, deadline, release);
        }
    }

    void inspect(QTcpSocket* socket, QTimer* deadline, const std::function<void()>& release) {
        // Look at the request's head without taking it, so the WebSocket handshake reads it afterwards.
        const QByteArray head = socket->peek(kMaxRequestHead);
        if (!head.contains("\r\n\r\n")) {
            if (head.size() >= kMaxRequestHead) socket->abort();
            return;
        }
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        // Only a request addressed to this server by its own name, as the download server asks.
        const QList<QByteArray> hosts = hostHeaders(head);
        if (_publicHost.isEmpty() ? !namesLoopbackServer(hosts, _tcp->serverPort())
                                  : !namesPublicServer(hosts, _publicHost, _tcp->serverPort(), _defaultPort)) {
            socket->write("HTTP/1.1 421 Misdirected Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const qsizetype lineEnd = head.indexOf("\r\n");
        const QList<QByteArray> words = head.left(lineEnd).split(' ');
        const QUrl target = words.size() == 3 ? QUrl(QString::fromLatin1(words.at(1))) : QUrl();
        const QString key = QUrlQuery(target).queryItemValue(u"key"_s, QUrl::FullyDecoded);
        const bool pathOk = target.path() == QLatin1StringView(kPath);
        // Served to others, only the keys given out open it; on loopback, the run's own.
        const bool keyOk = _publicHost.isEmpty() ? random::equalSecrets(key, _token) : _keys->accepts(key);
        if (!pathOk || !keyOk) {
            socket->write(pathOk ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                 : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // From here the WebSocket server's own handshake deadline holds; only the run's client gets
        // this far, so it no longer counts against the cap.
        delete deadline;
        release();
        disconnect(socket, &QObject::destroyed, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);
        _upgrading.append(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { _upgrading.removeOne(socket); });
        _ws->handleConnection(socket);
    }

    // The TCP connection under an upgraded socket: the WebSocket uses it but does not own it (it
    // stays the listening server's child), so it is found by its peer and handed over too.
    QTcpSocket* takeConnectionOf(const QWebSocket* socket) {
        for (QTcpSocket* tcp : std::as_const(_upgrading)) {
            if (tcp->peerPort() != socket->peerPort() || tcp->peerAddress() != socket->peerAddress()) continue;
            _upgrading.removeOne(tcp);
            disconnect(tcp, &QObject::destroyed, this, nullptr);
            return tcp;
        }
        return nullptr;
    }

    void onUpgraded() {
        while (QWebSocket* socket = _ws->nextPendingConnection()) {
            // The session runs on the LiveServer's thread: the socket and its TCP connection (now its
            // child, so both go together and the connection outlives the socket's closing frame) move there.
            socket->setParent(nullptr);
            if (QTcpSocket* tcp = takeConnectionOf(socket)) {
                tcp->setParent(socket);
                // The WebSocket server still listens for this connection's end, to delete it then. The
                // session owns it from here and deletes it itself; heard here, late, that end would
                // reach a connection already gone.
                QObject::disconnect(tcp, nullptr, _ws, nullptr);
            }
            auto* arrivals = new Arrivals(socket);
            socket->moveToThread(_owner ? _owner->thread() : thread());
            if (_handOverProbe) _handOverProbe(socket);
            // The LiveServer outlives this thread (it ends it before it goes), so it can be posted to.
            QMetaObject::invokeMethod(
                _owner.data(), [owner = _owner.data(), socket, arrivals] { owner->adopt(socket, arrivals); },
                Qt::QueuedConnection);
        }
    }

    QString _token;
    std::shared_ptr<Keys> _keys;
    int _deadlineMs;
    std::shared_ptr<std::atomic<int>> _pending;
    QPointer<LiveServer> _owner;
    std::function<void(QWebSocket*)> _handOverProbe;
    QTcpServer* _tcp = nullptr;
    QHostAddress _address = QHostAddress::LocalHost;
    quint16 _wantedPort = 0;
    QByteArray _publicHost;  // empty: loopback only
    quint16 _defaultPort = 0;
    QWebSocketServer* _ws;
    QList<QTcpSocket*> _upgrading;  // handed to the WebSocket server, not yet upgraded
};

LiveServer::LiveServer(MakeRecognizer makeRecognizer, QObject* parent)
    : QObject(parent), _makeRecognizer(std::move(makeRecognizer)), _token(random::token(32)),
      _keys(std::make_shared<Keys>()), _pending(std::make_shared<std::atomic<int>>(0)) {}

LiveServer::~LiveServer() {
    if (!_thread) return;
    _thread->quit();
    _thread->wait();
    delete _gate;  // its thread has ended
}

bool LiveServer::start() {
    if (_port) return true;
    if (!_gate) {
        _gate = new Gate(_token, _keys, _public, _deadlineMs, _pending, QPointer<LiveServer>(this), _handOverProbe);
        _thread = new QThread(this);
        _thread->setObjectName(u"vornix-live-server"_s);
        _gate->moveToThread(_thread);
        _thread->start();
    }
    // The handshake thread never waits for this one: waiting here for its answer is safe.
    QString error;
    QMetaObject::invokeMethod(_gate, [&] { _port = _gate->listen(&error); }, Qt::BlockingQueuedConnection);
    if (!_port) {
        qCWarning(lcLiveServer).noquote() << "Live: the endpoint cannot listen:" << error;
        return false;
    }
    return true;
}

QString LiveServer::endpoint() const { return endpoint(_token); }

QString LiveServer::endpoint(const QString& key) const {
    const QString origin = _public ? _public->origin(port(), "wss", "ws") : u"ws://127.0.0.1:"_s + QString::number(port());
    return origin + QString::fromLatin1(kPath) + u"?key="_s + key;
}

QString LiveServer::issueKey() {
    const QString key = random::token(32);
    _keys->add(key);
    return key;
}

void LiveServer::revokeKey(const QString& key) { _keys->remove(key); }

void LiveServer::adopt(QWebSocket* socket, Arrivals* arrivals) {
    const QList<Arrivals::Frame> early = arrivals->take();
    delete arrivals;  // from here the session hears the socket itself
    // Closed before it was handed over (the client went at once): no session would ever end.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    const QUrl upstream = _upstream ? _upstream() : QUrl();
    if (!upstream.isEmpty()) {
        new RelaySession(socket, upstream, this);
        Arrivals::deliver(socket, early);
        return;
    }
    auto recognizer = _makeRecognizer ? _makeRecognizer() : nullptr;
    if (!recognizer) {
        socket->close(QWebSocketProtocol::CloseCodeBadOperation, u"Live voice is not available."_s);
        socket->deleteLater();
        return;
    }
    new OfflineLiveSession(socket, std::move(recognizer), this);
    Arrivals::deliver(socket, early);
}

}  // namespace backend::live
