/*
 * Bridges the App's messages on the bridged channels to a server over one WebSocket, and routes
 * the server's frames back to the App. The handlers that takeChannel installs on the host
 * messenger pass App messages to onAppMessage. It records listens, queues calls made before the
 * first connection, and sends the rest as numbered call frames kept in _pending until onFrame
 * matches their Reply. connectNow opens each attempt, and onConnected sends a hello with the kept
 * credential. A Welcome marks the link connected, replays the listens in order and flushes the
 * queue. onDisconnected answers what was in flight, drops the server-opened channels and schedules
 * the next attempt with a growing delay.
 */
#include "server/client/remote_link.h"

#include "backend/common/private_file.h"
#include "engine/binary_messenger.h"
#include "engine/codec.h"
#include "engine/method_channel.h"

#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QWebSocket>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLink, "vornix.server.link")

namespace server {

namespace {

constexpr auto kListen = "listen";
constexpr auto kCancel = "cancel";
constexpr auto kUnlisten = "unlisten";

// The method of a call and its arguments, as far as they can be read (a listener's id).
struct CallHead {
    QString method;
    QVariant arguments;
};

// Any decode failure becomes an empty head instead of an exception, so an unreadable message is
// still forwarded as it is.
CallHead readHead(const engine::StandardCodec& codec, const QByteArray& bytes) {
    try {
        const engine::MethodCall call = engine::envelope::decodeCall(codec, bytes);
        return {call.method, call.arguments};
    } catch (const std::exception&) {
        return {};
    }
}

// Only an integer (LongLong) id counts. Channel "c" with arguments {id: 7} gives "c#7", while no
// id, or an id of another type, gives "c", which keeps a single listen for the channel.
QString listenKey(const QString& channel, const QVariant& arguments) {
    const QVariant id = arguments.toMap().value(u"id"_s);
    return id.metaType().id() == QMetaType::LongLong ? channel + u'#' + QString::number(id.toLongLong()) : channel;
}

// Always encoded with the standard codec, whatever the channel's own codec is.
QByteArray unavailable(const QString& message) {
    return engine::envelope::encodeError(engine::StandardCodec::standard(), u"unavailable"_s, message, {});
}

}  // namespace

RemoteLink::RemoteLink(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
    // The default waits on a single-shot timer parented to this link, so a pending retry is
    // dropped along with the link.
    if (!_options.schedule)
        _options.schedule = [this](int ms, std::function<void()> then) { QTimer::singleShot(ms, this, std::move(then)); };
    _heartbeat = new QTimer(this);
    // Each tick pings and marks a pong as due; a pong or any frame clears the mark. If it is still
    // set on the next tick, the socket is aborted, which leads to onDisconnected and a retry.
    connect(_heartbeat, &QTimer::timeout, this, [this] {
        if (!_socket || _state != State::Connected) return;
        if (_pongDue) {
            qCInfo(lcLink).noquote() << "Server link: no heartbeat from the server";
            _socket->abort();
            return;
        }
        _pongDue = true;
        _socket->ping();
    });
}

RemoteLink::~RemoteLink() {
    if (_socket) {
        // Disconnecting first keeps the abort from running onDisconnected, which would answer
        // calls and schedule a retry during destruction.
        _socket->disconnect(this);
        _socket->abort();
    }
}

// Doubles from kFirstRetryMs once per failure after the first, capped at kLongestRetryMs: 1 gives
// 500, 2 gives 1000, 3 gives 2000, and 7 reaches 32000, which is capped to 30000; 0 also gives
// 500.
int RemoteLink::retryDelayMs(int failures) {
    qint64 delay = kFirstRetryMs;
    for (int i = 1; i < failures && delay < kLongestRetryMs; ++i) delay *= 2;
    return int(std::min<qint64>(delay, kLongestRetryMs));
}

void RemoteLink::start() {
    // Handlers go in for every configured channel before the first attempt, so calls the App makes
    // while connecting are queued, not lost.
    for (const wire::BridgedChannel& c : std::as_const(_options.channels)) takeChannel(c.name, false);
    connectNow();
}

// A channel that is not configured, such as one the server opened, falls back to the standard
// codec.
const engine::StandardCodec& RemoteLink::codecOf(const QString& channel) const {
    for (const wire::BridgedChannel& c : _options.channels)
        if (c.name == channel) return *c.codec;
    return engine::StandardCodec::standard();
}

// A server-announced channel is recorded once so that Close and onDisconnected can release it; a
// repeated Open returns without replacing the handler.
void RemoteLink::takeChannel(const QString& channel, bool opened) {
    if (opened) {
        if (_openedChannels.contains(channel)) return;
        _openedChannels.append(channel);
    }
    // The host's messenger may outlive this link: a message after it is gone is answered plainly.
    QPointer<RemoteLink> self(this);
    _options.host->setMessageHandler(channel, [self, channel](const QByteArray& bytes, engine::BinaryMessenger::Reply reply) {
        if (!self) return reply(unavailable(u"The program is not connected to a server."_s));
        self->onAppMessage(channel, bytes, std::move(reply));
    });
}

void RemoteLink::onAppMessage(const QString& channel, const QByteArray& bytes,
                              std::function<void(const QByteArray&)> reply) {
    const CallHead head = readHead(codecOf(channel), bytes);
    QString key;
    // The raw bytes are kept so the listen can be resent unchanged after a reconnection. A second
    // listen under the same key replaces the bytes but keeps its first place in the order.
    if (head.method == QLatin1StringView(kListen)) {
        key = listenKey(channel, head.arguments);
        if (!_listens.count(key)) _listenOrder.append(key);
        _listens[key] = {channel, bytes};
    } else if (head.method == QLatin1StringView(kCancel) || head.method == QLatin1StringView(kUnlisten)) {
        const QString ended = listenKey(channel, head.arguments);
        _listens.erase(ended);
        _listenOrder.removeAll(ended);
    }
    // Only a listen puts a key into _pending; that key makes a lost connection answer it with
    // success instead of an error.
    if (_state == State::Connected) return sendCall(channel, bytes, std::move(reply), key);
    // connectNow never sets Connecting again, so after the first connection a dropped link stays
    // Away and calls fail at once instead of waiting.
    if (_state == State::Connecting && !_everConnected) {
        _queued.append({channel, bytes, std::move(reply)});
        return;
    }
    // Away: a listen is made again on the next connection; everything else fails now, unsent.
    if (!key.isEmpty() || head.method == QLatin1StringView(kCancel) || head.method == QLatin1StringView(kUnlisten))
        return reply(engine::envelope::encodeSuccess(engine::StandardCodec::standard(), {}));
    reply(unavailable(u"The server cannot be reached; nothing was sent. Try again when the connection is back."_s));
}

void RemoteLink::sendCall(const QString& channel, const QByteArray& bytes, std::function<void(const QByteArray&)> reply,
                          const QString& listenKey) {
    // Ids grow for the link's whole life, so a late Reply for a call cleared by onDisconnected
    // finds no entry.
    const qint64 id = _nextId++;
    _pending[id] = {std::move(reply), listenKey};
    _socket->sendBinaryMessage(wire::encodeFrame(wire::Frame::call(id, channel, bytes)));
}

void RemoteLink::connectNow() {
    if (_socket) {
        _socket->disconnect(this);
        _socket->deleteLater();
    }
    // Reset so that the first Welcome on this connection is handled; any further Welcome on it is
    // ignored.
    _greeted = false;
    _reason.clear();  // each attempt tells its own reason
    _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _socket->setMaxAllowedIncomingMessageSize(wire::kMaxMessageBytes);
    _socket->setMaxAllowedIncomingFrameSize(wire::kMaxFrameBytes);
    if (_options.url.scheme() == u"wss"_s) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // With an empty caFile the default configuration's CA certificates stay in use.
        if (!_options.caFile.isEmpty()) tls.setCaCertificates(QSslCertificate::fromPath(_options.caFile));
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        _socket->setSslConfiguration(tls);
    }
    connect(_socket, &QWebSocket::connected, this, &RemoteLink::onConnected);
    connect(_socket, &QWebSocket::binaryMessageReceived, this, &RemoteLink::onFrame);
    connect(_socket, &QWebSocket::disconnected, this, &RemoteLink::onDisconnected);
    connect(_socket, &QWebSocket::pong, this, [this] { _pongDue = false; });
    // No errors are ignored, so the handshake fails and onDisconnected reports this text instead
    // of the socket's generic error.
    connect(_socket, &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        _reason = errors.isEmpty() ? u"The server's certificate is not trusted."_s
                                    : u"The server's certificate is not trusted: "_s + errors.first().errorString();
    });
    // Without TLS only this machine may be talked to: credentials and messages travel in the clear.
    if (_options.url.scheme() != u"wss"_s && !QHostAddress(_options.url.host()).isLoopback()) {
        _reason = u"The server's address must start with wss:// (TLS)."_s;
        // Deferred so the refusal goes through the usual failure path (problem, queued replies,
        // retry) after connectNow returns, without opening the socket.
        QTimer::singleShot(0, this, &RemoteLink::onDisconnected);
        return;
    }
    _socket->open(_options.url);
}

void RemoteLink::onConnected() {
    // The credential is read from disk at this moment, and is empty if none is kept.
    _socket->sendBinaryMessage(wire::encodeFrame(wire::Frame::hello(credential())));
}

void RemoteLink::onFrame(const QByteArray& bytes) {
    _pongDue = false;
    const std::optional<wire::Frame> frame = wire::decodeFrame(bytes);
    if (!frame) {
        _reason = u"The server sent a frame that could not be read."_s;
        _socket->abort();
        return;
    }
    using Kind = wire::Frame::Kind;
    switch (frame->kind) {
    case Kind::Welcome: {
        if (_greeted) break;
        _greeted = true;
        // A false flag after sending a credential means the session was rejected; removing the
        // file makes the next hello go without it.
        if (!frame->flag && !credential().isEmpty()) {
            qCInfo(lcLink) << "Server link: the kept session was not accepted; signed out";
            keepCredential({});
        }
        _everConnected = true;
        _failures = 0;
        _problem.clear();
        setState(State::Connected);
        if (_options.heartbeatMs > 0) _heartbeat->start(_options.heartbeatMs);
        // The App's listeners again, in the order made; then what waited for the first connection.
        for (const QString& key : std::as_const(_listenOrder)) {
            // The answer is discarded: the App's own reply was already given when the connection
            // was lost, or is given from the queue below.
            const Listen listen = _listens.at(key);
            sendCall(listen.channel, listen.bytes, [](const QByteArray&) {}, key);
        }
        for (Queued& q : std::exchange(_queued, {})) {
            const CallHead head = readHead(codecOf(q.channel), q.bytes);
            const bool isListen = head.method == QLatin1StringView(kListen);
            if (isListen) {
                // Sent just above with the listens; only its answer is owed.
                q.reply(engine::envelope::encodeSuccess(engine::StandardCodec::standard(), {}));
                continue;
            }
            sendCall(q.channel, q.bytes, std::move(q.reply), {});
        }
        break;
    }
    case Kind::Reply: {
        // The entry is removed before its reply runs, so a reply that sends new calls sees a
        // consistent _pending.
        auto it = _pending.find(frame->id);
        if (it == _pending.end()) break;
        auto reply = std::move(it->second.reply);
        _pending.erase(it);
        reply(frame->bytes);
        break;
    }
    case Kind::Push:
        // Pushes on this channel go to onPush rather than the App; a push that cannot be decoded,
        // or is not a map, is dropped.
        if (frame->channel == QLatin1StringView(wire::kPushChannel)) {
            QVariant message;
            try {
                message = engine::StandardCodec::standard().decode(frame->bytes);
            } catch (const engine::CodecError&) {
                break;
            }
            if (_options.onPush && message.metaType().id() == QMetaType::QVariantMap) _options.onPush(message.toMap());
            break;
        }
        // Any other push reaches the App on its channel, undecoded.
        _options.host->send(frame->channel, frame->bytes);
        break;
    case Kind::Open:
        takeChannel(frame->channel, true);
        break;
    case Kind::Close:
        // Only server-opened channels are released; a Close for a configured channel leaves its
        // handler.
        if (_openedChannels.removeAll(frame->channel) > 0) _options.host->setMessageHandler(frame->channel, {});
        break;
    case Kind::Session:
        // An empty text removes the kept credential, and any other text replaces it.
        keepCredential(frame->text);
        break;
    case Kind::Refusal:
        // The server closes after a refusal; nothing more is sent on this connection meanwhile.
        _reason = frame->text;
        qCInfo(lcLink).noquote() << "Server link: refused:" << frame->channel;
        _socket->abort();
        break;
    // These kinds are only sent by the program, so they are ignored here.
    case Kind::Hello:
    case Kind::Call:
        break;
    }
}

void RemoteLink::onDisconnected() {
    _heartbeat->stop();
    _pongDue = false;
    // The attempt's own reason wins over the socket's error string.
    _problem = !_reason.isEmpty() ? _reason : _socket ? _socket->errorString() : QString();
    // Calls in flight: a listen is made again on the next connection, anything else has failed (a
    // write may or may not have been made; the App is told so).
    for (auto& [id, pending] : std::exchange(_pending, {})) {
        // Listens succeed here because the replay remakes them; one on a server-opened channel is
        // removed just below.
        if (!pending.listenKey.isEmpty()) pending.reply(engine::envelope::encodeSuccess(engine::StandardCodec::standard(), {}));
        else pending.reply(unavailable(u"The connection to the server was lost before it answered; the change may not have been made."_s));
    }
    // A channel the server opened (a streamed call) ends with the connection.
    for (const QString& channel : std::exchange(_openedChannels, {})) {
        _options.host->setMessageHandler(channel, {});
        for (auto it = _listens.begin(); it != _listens.end();) {
            if (it->second.channel != channel) {
                ++it;
                continue;
            }
            _options.host->send(channel, unavailable(u"The connection to the server was lost."_s));
            _options.host->send(channel, QByteArray());
            _listenOrder.removeAll(it->first);
            it = _listens.erase(it);
        }
    }
    // Only before the first connection can _queued hold anything, since onAppMessage stops
    // queueing once a connection has been made.
    if (!_everConnected)
        for (Queued& q : std::exchange(_queued, {}))
            q.reply(unavailable(u"The server cannot be reached: "_s + _problem));
    // Counts failures since the last Welcome and sets the growing delay.
    ++_failures;
    setState(State::Away);
    QPointer<RemoteLink> self(this);
    // The QPointer covers a custom schedule that runs after the link is gone.
    _options.schedule(retryDelayMs(_failures), [self] {
        if (self) self->connectNow();
    });
}

void RemoteLink::setState(State state) {
    // Told again while away when another attempt failed for another reason: the window shows the latest.
    if (_state == state && _problem == _toldProblem) return;
    _state = state;
    _toldProblem = _problem;
    Q_EMIT stateChanged(state);
}

QString RemoteLink::credential() const {
    QFile file(_options.credentialPath);
    // No path, or a file that cannot be opened, means no credential.
    if (_options.credentialPath.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    // Trimmed so that a trailing newline is not part of the credential.
    return QString::fromLatin1(file.readAll().trimmed());
}

void RemoteLink::keepCredential(const QString& credential) {
    if (_options.credentialPath.isEmpty()) return;
    // An empty credential means signed out, so the file is removed.
    if (credential.isEmpty()) QFile::remove(_options.credentialPath);
    else if (!backend::writePrivate(_options.credentialPath, credential.toLatin1()))
        qCWarning(lcLink) << "Server link: the session could not be kept on disk";
}

}  // namespace server
