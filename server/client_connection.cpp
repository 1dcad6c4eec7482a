#include "server/client_connection.h"

#include "backend/auth/auth_service.h"
#include "backend/runtime/seat.h"
#include "engine/plugin_registry.h"
#include "server/session_credentials.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QWebSocket>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcConnection, "vornix.server.connection")

namespace server {

// The messenger the connection's bridges answer on. Bridges keep it in event sinks and in work that
// finishes later, so it is never freed: when its connection ends it forgets its handlers and its
// connection, and whatever still arrives is dropped. (It is a few dozen bytes.)
class ConnectionMessenger final : public engine::BinaryMessenger {
public:
    explicit ConnectionMessenger(ClientConnection* owner) : _owner(owner) {}

    void send(const QString& channel, const QByteArray& message, ReplyHandler onReply) override {
        Q_UNUSED(onReply);  // the program's side answers nothing back to a bridge
        if (_owner) _owner->sendFrame(wire::Frame::push(channel, message));
    }

    void setMessageHandler(const QString& channel, MessageHandler handler) override {
        if (!_owner) return;
        if (handler) {
            const bool added = !_handlers.contains(channel);
            _handlers.insert(channel, std::move(handler));
            if (added && _announce) _owner->sendFrame(wire::Frame::open(channel));
        } else if (_handlers.remove(channel) && _announce) {
            _owner->sendFrame(wire::Frame::close(channel));
        }
    }

    void deliver(qint64 id, const QString& channel, const QByteArray& bytes) {
        const auto it = _handlers.constFind(channel);
        if (it == _handlers.cend()) {
            if (_owner) _owner->sendFrame(wire::Frame::reply(id, {}));
            return;
        }
        ++_pending;
        const MessageHandler handler = *it;  // a handler may replace itself while it runs
        handler(bytes, engine::makeOnceReply([this, id](const QByteArray& reply) {
                    --_pending;
                    if (_owner) _owner->sendFrame(wire::Frame::reply(id, reply));
                    else if (_pending == 0 && _whenIdle) std::exchange(_whenIdle, {})();
                }));
    }

    // From now on a handler set or removed is announced to the program.
    void announceChanges() { _announce = true; }
    int pending() const { return _pending; }
    // The connection is over: nothing more is sent; `whenIdle` runs once no call is in progress.
    void retire(std::function<void()> whenIdle) {
        _owner = nullptr;
        _handlers.clear();
        if (_pending == 0) whenIdle();
        else _whenIdle = std::move(whenIdle);
    }

private:
    ClientConnection* _owner;
    QHash<QString, MessageHandler> _handlers;
    std::function<void()> _whenIdle;
    int _pending = 0;
    bool _announce = false;
};

ClientConnection::ClientConnection(QWebSocket* socket, Services services, QObject* parent)
    : QObject(parent), _socket(socket), _services(std::move(services)) {
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(wire::kMaxMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(wire::kMaxFrameBytes);
    _peer = socket->peerAddress().toString();
    connect(socket, &QWebSocket::binaryMessageReceived, this, &ClientConnection::onMessage);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this] { refuse(u"bad-frame"_s, u"Frames are binary."_s); });
    connect(socket, &QWebSocket::disconnected, this, &ClientConnection::onSocketGone);
    connect(socket, &QWebSocket::pong, this, [this] { _pongDue = false; });
    _helloTimer = new QTimer(this);
    _helloTimer->setSingleShot(true);
    connect(_helloTimer, &QTimer::timeout, this, [this] {
        refuse(u"hello-timeout"_s, u"The program did not introduce itself in time."_s);
    });
    _helloTimer->start(_services.helloTimeoutMs);
    _heartbeat = new QTimer(this);
    connect(_heartbeat, &QTimer::timeout, this, &ClientConnection::heartbeat);
    if (_services.heartbeatMs > 0) _heartbeat->start(_services.heartbeatMs);
}

ClientConnection::~ClientConnection() = default;

QString ClientConnection::uid() const { return _auth ? _auth->currentUid() : QString(); }

void ClientConnection::sendFrame(const wire::Frame& frame) {
    if (_socket && !_gone) _socket->sendBinaryMessage(wire::encodeFrame(frame));
}

void ClientConnection::refuse(const QString& code, const QString& message) {
    if (_gone || !_socket) return;
    qCInfo(lcConnection).noquote() << "Server: refused" << _peer << ':' << code;
    sendFrame(wire::Frame::refusal(code, message));
    _socket->close(QWebSocketProtocol::CloseCodePolicyViolated, code);
    // A peer that does not answer the closing handshake is dropped anyway.
    QTimer::singleShot(2000, this, [this] {
        if (_socket && !_gone) _socket->abort();
    });
}

void ClientConnection::heartbeat() {
    if (!_socket || _gone) return;
    // Nothing heard since the last ping: the peer (or the path to it) is gone.
    if (_pongDue) {
        qCInfo(lcConnection).noquote() << "Server: no heartbeat from" << _peer;
        _socket->abort();
        return;
    }
    _pongDue = true;
    _socket->ping();
}

void ClientConnection::onMessage(const QByteArray& bytes) {
    if (_gone) return;
    _pongDue = false;  // anything heard is a sign of life
    const std::optional<wire::Frame> frame = wire::decodeFrame(bytes);
    if (!frame) return refuse(u"bad-frame"_s, u"A frame could not be read."_s);
    if (!_greeted) {
        if (frame->kind != wire::Frame::Kind::Hello)
            return refuse(u"hello-first"_s, u"The program must introduce itself before anything else."_s);
        return onHello(*frame);
    }
    if (frame->kind != wire::Frame::Kind::Call)
        return refuse(u"bad-frame"_s, u"Only calls are expected from a program."_s);
    _messenger->deliver(frame->id, frame->channel, frame->bytes);
}

void ClientConnection::onHello(const wire::Frame& hello) {
    _helloTimer->stop();
    if (hello.id != wire::kProtocolVersion)
        return refuse(u"unsupported-version"_s,
                      u"This server speaks version %1 of the protocol; the program speaks %2."_s.arg(wire::kProtocolVersion)
                          .arg(hello.id));
    _greeted = true;
    Q_EMIT introduced();
    _auth = std::make_unique<backend::AuthService>(_services.accounts, *_services.clock, *_services.outbox);
    _auth->setClientAddress(_peer);
    bool accepted = false;
    if (!hello.text.isEmpty()) {
        const QString uid = _services.credentials->uidFor(hello.text);
        if (!uid.isEmpty()) {
            try {
                _auth->resumeSignIn(uid);
                _credential = hello.text;
                _credentialUid = uid;
                accepted = true;
            } catch (const std::exception&) {
                _services.credentials->endAllOf(uid);  // the account is gone
            }
        }
        if (!accepted) qCInfo(lcConnection).noquote() << "Server: an unknown or ended credential from" << _peer;
    }
    connect(_auth.get(), &backend::AuthService::authStateChanged, this, &ClientConnection::onSignInChanged);
    _seat = new backend::Seat(*_auth, this);
    _messenger = new ConnectionMessenger(this);
    auto* registry = new engine::BasicPluginRegistry(_messenger, nullptr, _seat);
    _services.registerBridges(registry);
    _messenger->announceChanges();
    sendFrame(wire::Frame::welcome(_credentialUid, accepted));
}

void ClientConnection::signOut() {
    if (_auth) _auth->signOut();
}

void ClientConnection::onSignInChanged() {
    const QString uid = _auth->currentUid();
    if (uid == _credentialUid) return;
    if (!_credential.isEmpty()) {
        _services.credentials->end(_credential);
        Q_EMIT credentialEnded(std::exchange(_credential, {}));
    }
    _credentialUid = uid;
    if (!uid.isEmpty()) _credential = _services.credentials->issue(uid);
    sendFrame(wire::Frame::session(_credential));
}

void ClientConnection::onSocketGone() {
    if (_gone) return;
    _gone = true;
    _helloTimer->stop();
    _heartbeat->stop();
    Q_EMIT closed(this);
    finishWhenIdle();
}

void ClientConnection::finishWhenIdle() {
    if (!_messenger) return deleteLater();
    // The bridges go first (their listeners end with them); calls still running keep the account
    // service they run in until they answer.
    QPointer<ClientConnection> self(this);
    _messenger->retire([self] {
        if (self) self->deleteLater();
    });
    delete _seat;
    _seat = nullptr;
}

}  // namespace server
