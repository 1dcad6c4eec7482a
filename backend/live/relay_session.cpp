/*
 * Pairs the accepted local socket with an outgoing socket to the hosted service. Local frames go
 * up unchanged once the upstream has connected, and before that wait in _pending in their order;
 * frames from the service go back unchanged. Either side ending closes the other. _closing lets
 * the local socket be closed at most once, and every reason given to it is first passed through
 * redacted.
 */
#include "backend/live/relay_session.h"

#include "backend/live/live_frames.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QUrlQuery>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace backend::live {

namespace {
Q_LOGGING_CATEGORY(lcRelay, "vornix.live")
}  // namespace

QUrl RelaySession::upstreamFor(const QString& endpoint, const QString& key) {
    QUrl url(endpoint);
    const bool loopback = QHostAddress(url.host()).isLoopback() || url.host() == u"localhost"_s;
    if (!url.isValid() || url.host().isEmpty() || key.isEmpty()) return {};
    if (url.scheme() == u"https"_s)
        url.setScheme(u"wss"_s);
    else if (url.scheme() == u"http"_s && loopback)
        url.setScheme(u"ws"_s);
    else
        return {};
    // Whatever path and query the endpoint had are replaced by kPath and the key alone.
    url.setPath(QString::fromLatin1(kPath));
    QUrlQuery query;
    query.addQueryItem(u"key"_s, QString::fromUtf8(QUrl::toPercentEncoding(key)));
    url.setQuery(query);
    return url;
}

RelaySession::RelaySession(QWebSocket* local, QUrl upstream, QObject* parent)
    : QObject(parent), _local(local), _upstream(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
    // The key is read back fully decoded, so redacted can cut it from reasons.
    _key = QUrlQuery(upstream).queryItemValue(u"key"_s, QUrl::FullyDecoded);
    local->setParent(this);
    connect(local, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (_open) _upstream->sendTextMessage(text);
        else _pending.append(text);
    });
    connect(local, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        if (_open) _upstream->sendBinaryMessage(bytes);
        else _pending.append(bytes);
    });
    connect(local, &QWebSocket::disconnected, this, [this] {
        // Set before closing upstream, so upstream's disconnected handler does not try to close
        // the local socket again.
        _closing = true;
        _upstream->close();
        deleteLater();
    });
    connect(_upstream, &QWebSocket::connected, this, [this] {
        _open = true;
        for (const auto& frame : std::as_const(_pending)) {
            if (const auto* text = std::get_if<QString>(&frame)) _upstream->sendTextMessage(*text);
            else _upstream->sendBinaryMessage(std::get<QByteArray>(frame));
        }
        _pending.clear();
    });
    connect(_upstream, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (_local) _local->sendTextMessage(text);
    });
    connect(_upstream, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        if (_local) _local->sendBinaryMessage(bytes);
    });
    connect(_upstream, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        // Only failures before the connection are reported here; after it, the disconnected
        // handler gives the reason.
        if (!_open) closeLocal(QWebSocketProtocol::CloseCodeBadOperation, _upstream->errorString());
    });
    connect(_upstream, &QWebSocket::disconnected, this, [this] {
        const int code = _upstream->closeCode();
        const QString reason = _upstream->closeReason();
        // Codes below 1000 and the two codes that mean no status was received are replaced with
        // CloseCodeBadOperation.
        closeLocal(code >= 1000 && code != QWebSocketProtocol::CloseCodeAbnormalDisconnection &&
                           code != QWebSocketProtocol::CloseCodeMissingStatusCode
                       ? code
                       : int(QWebSocketProtocol::CloseCodeBadOperation),
                   reason.isEmpty() ? u"The live service closed the connection."_s : reason);
    });
    _upstream->open(upstream);
}

RelaySession::~RelaySession() = default;

QString RelaySession::redacted(QString text) const {
    if (!_key.isEmpty()) {
        // Both the plain and the percent-encoded key are cut, since an error text may quote the
        // address in either form.
        text.replace(_key, u"[key]"_s);
        text.replace(QString::fromUtf8(QUrl::toPercentEncoding(_key)), u"[key]"_s);
    }
    return text;
}

void RelaySession::closeLocal(int code, QString reason) {
    if (_closing) return;
    _closing = true;
    const QString safe = redacted(std::move(reason));
    qCDebug(lcRelay).noquote() << "Live: the relay ended:" << safe;
    if (_local) _local->close(QWebSocketProtocol::CloseCode(code), safe);
}

}  // namespace backend::live
