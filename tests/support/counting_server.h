// A local service that counts the connections made to it and answers none: the address a test gives
// where nothing may ever be fetched from.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace test_support {

class CountingServer {
public:
    CountingServer() {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                ++_calls;
                socket->close();
                socket->deleteLater();
            }
        });
    }
    bool isListening() const { return _server.isListening(); }
    int calls() const { return _calls; }
    // http://127.0.0.1:<port><path>
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }

private:
    QTcpServer _server;
    int _calls = 0;
};

}  // namespace test_support
