/*
 * Runs a loopback HTTP server that gathers each connection's bytes until the request head and its
 * announced body are in, records the parsed request in `requests`, then answers once with the
 * status, content type and body the test set and hangs up. The fields a test sets are read at
 * answer time, so a change affects the next request to finish. httpGet is the client side: a
 * blocking GET that spins its own event loop until the reply finishes or ten seconds pass.
 */
#include "tests/backend/support/fake_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

namespace testing_support {

FakeHttpServer::FakeHttpServer() {
    // Port 0 lets the system pick a free port, which baseUrl reads back through serverPort().
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            // Each connection has its own buffer, shared by its readyRead handler, because a
            // request can arrive over several reads; parsing starts again from the buffer's start
            // on every read.
            auto buffer = std::make_shared<QByteArray>();
            // The socket deletes itself once either side closes, including the server's own
            // disconnectFromHost after answering.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                // Nothing is parsed until the blank line that ends the head has arrived.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                Request r;
                // Lines are split on '\n' only; the '\r' left at their ends is removed by the
                // trimmed() calls.
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                r.method = first.value(0);
                r.target = first.value(1);
                for (int i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    // A colon at position 0 or no colon skips the line; a repeated header name
                    // keeps its last value.
                    if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
                }
                // Without Content-Length the body counts as empty, so a GET is recorded as soon as
                // its head is in.
                const qsizetype length = r.headers.value("content-length", "0").toLongLong();
                // The 4 skips the blank line: a head ending at 100 with Content-Length 10 waits
                // until at least 114 bytes are buffered.
                if (buffer->size() - end - 4 < length) return;
                r.body = buffer->mid(end + 4, length);
                requests.append(r);
                // The reason phrase is always X; with cutShort the announced length is 4096 bytes
                // more than is written, so the client sees the connection end before the promised
                // body.
                socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType +
                              "\r\nContent-Length: " + QByteArray::number(responseBody.size() + (cutShort ? 4096 : 0)) +
                              "\r\nConnection: close\r\n\r\n" + responseBody);
                socket->disconnectFromHost();
            });
        }
    });
}

QString FakeHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

HttpResult httpGet(const QString& url, const QByteArray& range) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    if (!range.isEmpty()) request.setRawHeader("Range", range);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer bounds the wait at ten seconds; a reply still open then is read as it stands, so
    // its status attribute may be missing and read as 0.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs()) r.headers.insert(pair.first.toLower(), pair.second);
    reply->deleteLater();
    return r;
}

}  // namespace testing_support
