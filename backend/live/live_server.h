// The loopback endpoint of live voice: a WebSocket server on 127.0.0.1 at the hosted service's path,
// started on first use. Each run makes a random token that the client must give as the query's `key`;
// the token is checked (in constant time) on the handshake request before the upgrade, and a wrong or
// missing one is refused with 403 without a WebSocket ever opening. Neither the token nor the address
// that carries it is ever logged.
#pragma once

#include "backend/live/recognizer.h"

#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocketServer>

#include <functional>
#include <memory>

namespace backend::live {

class LiveServer : public QObject {
    Q_OBJECT
public:
    using MakeRecognizer = std::function<std::unique_ptr<Recognizer>()>;

    explicit LiveServer(MakeRecognizer makeRecognizer, QObject* parent = nullptr);
    ~LiveServer() override;

    // Listens on a free loopback port (once); false when it cannot.
    bool start();
    bool isListening() const { return _tcp.isListening(); }
    quint16 port() const { return _tcp.serverPort(); }
    // ws://127.0.0.1:<port><path>?key=<token>: a secret, for the application only.
    QString endpoint() const;
    // Where sessions are relayed to, asked at each new session: the hosted endpoint with its key, or
    // an empty address for the offline loop.
    void setUpstream(std::function<QUrl()> upstream) { _upstream = std::move(upstream); }

private:
    void onPendingConnection();
    void inspect(QTcpSocket* socket);

    MakeRecognizer _makeRecognizer;
    std::function<QUrl()> _upstream;
    QTcpServer _tcp;
    QWebSocketServer _ws;
    QString _token;
};

}  // namespace backend::live
