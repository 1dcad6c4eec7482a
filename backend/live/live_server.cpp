#include "backend/live/live_server.h"

#include "backend/common/random_id.h"
#include "backend/live/live_frames.h"
#include "backend/live/offline_live_session.h"
#include "backend/live/relay_session.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace backend::live {

namespace {
Q_LOGGING_CATEGORY(lcLiveServer, "vornix.live")
constexpr qint64 kMaxRequestHead = 16 * 1024;
}  // namespace

LiveServer::LiveServer(MakeRecognizer makeRecognizer, QObject* parent)
    : QObject(parent),
      _makeRecognizer(std::move(makeRecognizer)),
      _ws(u"vornix-live"_s, QWebSocketServer::NonSecureMode),
      _token(random::token(32)) {
    connect(&_tcp, &QTcpServer::newConnection, this, &LiveServer::onPendingConnection);
    connect(&_ws, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = _ws.nextPendingConnection()) {
            const QUrl upstream = _upstream ? _upstream() : QUrl();
            if (!upstream.isEmpty()) {
                new RelaySession(socket, upstream, this);
                continue;
            }
            auto recognizer = _makeRecognizer ? _makeRecognizer() : nullptr;
            if (!recognizer) {
                socket->close(QWebSocketProtocol::CloseCodeBadOperation, u"Live voice is not available."_s);
                socket->deleteLater();
                continue;
            }
            new OfflineLiveSession(socket, std::move(recognizer), this);
        }
    });
}

LiveServer::~LiveServer() = default;

bool LiveServer::start() {
    if (_tcp.isListening()) return true;
    if (!_tcp.listen(QHostAddress::LocalHost, 0)) {
        qCWarning(lcLiveServer).noquote() << "Live: the loopback endpoint cannot listen:" << _tcp.errorString();
        return false;
    }
    return true;
}

QString LiveServer::endpoint() const {
    return u"ws://127.0.0.1:%1%2?key=%3"_s.arg(port()).arg(QString::fromLatin1(kPath), _token);
}

void LiveServer::onPendingConnection() {
    while (QTcpSocket* socket = _tcp.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
        if (socket->bytesAvailable() > 0) inspect(socket);
    }
}

void LiveServer::inspect(QTcpSocket* socket) {
    // Look at the request line without taking it, so the WebSocket handshake reads it afterwards.
    const QByteArray head = socket->peek(kMaxRequestHead);
    const qsizetype lineEnd = head.indexOf("\r\n");
    if (lineEnd < 0) {
        if (head.size() >= kMaxRequestHead) socket->abort();
        return;
    }
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const QList<QByteArray> words = head.left(lineEnd).split(' ');
    const QUrl target = words.size() == 3 ? QUrl(QString::fromLatin1(words.at(1))) : QUrl();
    const QString key = QUrlQuery(target).queryItemValue(u"key"_s, QUrl::FullyDecoded);
    const bool pathOk = target.path() == QLatin1StringView(kPath);
    if (!pathOk || !random::equalSecrets(key, _token)) {
        socket->write(pathOk ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                             : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);
    _ws.handleConnection(socket);
}

}  // namespace backend::live
