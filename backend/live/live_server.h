// The loopback endpoint of live voice: a WebSocket server on 127.0.0.1 at the hosted service's path,
// started on first use. Each run makes a random token that the client must give as the query's `key`;
// the token is checked (in constant time) on the handshake request before the upgrade, and a wrong or
// missing one is refused with 403 without a WebSocket ever opening. Neither the token nor the address
// that carries it is ever logged.
// Connections are taken and their handshakes answered on a thread of the server's own, so the
// endpoint answers even while the UI thread is busy; an upgraded socket then moves to this object's
// thread, where its session runs (the speech decoder it shares with dictation lives there). A
// connection that has not finished its handshake within the deadline is dropped, and at most
// kMaxPendingHandshakes wait at once: a local program cannot hold the process's file handles.
#pragma once

#include "backend/common/public_access.h"
#include "backend/live/recognizer.h"

#include <QObject>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace backend::live {

class LiveServer : public QObject {
    Q_OBJECT
public:
    using MakeRecognizer = std::function<std::unique_ptr<Recognizer>()>;
    static constexpr int kMaxPendingHandshakes = 32;
    static constexpr int kHandshakeDeadlineMs = 10 * 1000;

    explicit LiveServer(MakeRecognizer makeRecognizer, QObject* parent = nullptr);
    ~LiveServer() override;

    // How long a connection may take from its first byte to the upgrade (before start()).
    void setHandshakeDeadline(int ms) { _deadlineMs = ms; }
    // Serves other computers on `access` instead of loopback (before start()): the endpoint is then
    // wss://<host>:<port>… (ws:// without TLS), and only keys given by issueKey() open it.
    void servePublicly(PublicAccess access) { _public = std::move(access); }
    // Listens on a free loopback port (once), or where servePublicly() says; false when it cannot.
    bool start();
    bool isListening() const { return _port != 0; }
    quint16 port() const { return _port; }
    // ws://127.0.0.1:<port><path>?key=<token>: a secret, for the application only.
    QString endpoint() const;
    // A key of its own for one client (a server's connection), good until revoked; its endpoint.
    QString issueKey();
    void revokeKey(const QString& key);
    QString endpoint(const QString& key) const;
    // Where sessions are relayed to, asked at each new session: the hosted endpoint with its key, or
    // an empty address for the offline loop.
    void setUpstream(std::function<QUrl()> upstream) { _upstream = std::move(upstream); }
    // Connections taken but not yet upgraded (the handshake thread's count).
    int pendingHandshakes() const { return _pending ? _pending->load() : 0; }
    // Called on the handshake thread with each upgraded socket once it belongs to this object's thread
    // and before its session is made here (before start(); tests hold the hand-over there).
    void setHandOverProbe(std::function<void(QWebSocket*)> probe) { _handOverProbe = std::move(probe); }

    class Gate;      // the part on the handshake thread
    class Keys;      // the keys given out, shared with the handshake thread
    class Arrivals;  // what an upgraded socket receives before its session is made

private:
    void adopt(QWebSocket* socket, Arrivals* arrivals);

    MakeRecognizer _makeRecognizer;
    std::function<QUrl()> _upstream;
    std::function<void(QWebSocket*)> _handOverProbe;
    QString _token;
    std::optional<PublicAccess> _public;
    std::shared_ptr<Keys> _keys;
    int _deadlineMs = kHandshakeDeadlineMs;
    quint16 _port = 0;
    std::shared_ptr<std::atomic<int>> _pending;
    QThread* _thread = nullptr;
    Gate* _gate = nullptr;
};

}  // namespace backend::live
