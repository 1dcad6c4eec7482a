// The program's side of a server: one (TLS) WebSocket that carries the messages of the bridges that
// stand for backend services, as they are, to that connection's bridges on the server. The App's
// listeners are kept and listened again after a reconnection (with backoff), so a stream resumes with
// a fresh first event; while the server is away a call fails with "unavailable" at once.
#pragma once

#include "server/wire/bridged_channels.h"
#include "server/wire/frame.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <map>

class QWebSocket;
class QTimer;

namespace engine {
class BinaryMessenger;
}

namespace server {

class RemoteLink : public QObject {
    Q_OBJECT
public:
    enum class State { Connecting, Connected, Away };
    struct Options {
        QUrl url;               // wss://host:port (ws:// is accepted for loopback only)
        QString caFile;         // the certificate(s) to trust for the server (PEM); empty: the system's
        QString credentialPath; // where the session credential is kept, owner-only
        // The host's side of the engine: the App's messages on the bridged channels arrive on it, and
        // the server's messages to the App are sent on it.
        engine::BinaryMessenger* host = nullptr;
        QList<wire::BridgedChannel> channels = wire::bridgedChannels();
        // How the next attempt waits (default: a timer); tests run it without waiting.
        std::function<void(int ms, std::function<void()> then)> schedule;
        int heartbeatMs = 15000;
        // Receives the push messages the server hands to this program's person.
        std::function<void(const QVariantMap& message)> onPush;
    };
    static constexpr int kFirstRetryMs = 500;
    static constexpr int kLongestRetryMs = 30000;

    RemoteLink(Options options, QObject* parent = nullptr);
    ~RemoteLink() override;

    // Takes the channels and connects.
    void start();
    // Sends a message on a bridged channel as the App's own would go (waiting for the first
    // connection, refused while away); `reply` gets the answer.
    void forward(const QString& channel, const QByteArray& bytes, std::function<void(const QByteArray&)> reply) {
        onAppMessage(channel, bytes, std::move(reply));
    }
    State state() const { return _state; }
    // Why the last attempt to connect failed, or the last connection ended or was refused (empty while
    // connected).
    const QString& lastProblem() const { return _problem; }
    // The wait before the next attempt after `failures` attempts in a row failed.
    static int retryDelayMs(int failures);

Q_SIGNALS:
    void stateChanged(server::RemoteLink::State state);

private:
    struct Pending {
        std::function<void(const QByteArray&)> reply;
        QString listenKey;  // non-empty: a listen, answered locally when the connection is lost
    };
    struct Queued {
        QString channel;
        QByteArray bytes;
        std::function<void(const QByteArray&)> reply;
    };
    struct Listen {
        QString channel;
        QByteArray bytes;
    };

    void takeChannel(const QString& channel, bool opened);
    void onAppMessage(const QString& channel, const QByteArray& bytes, std::function<void(const QByteArray&)> reply);
    void sendCall(const QString& channel, const QByteArray& bytes, std::function<void(const QByteArray&)> reply,
                  const QString& listenKey);
    void connectNow();
    void onConnected();
    void onFrame(const QByteArray& bytes);
    void onDisconnected();
    void setState(State state);
    QString credential() const;
    void keepCredential(const QString& credential);
    const engine::StandardCodec& codecOf(const QString& channel) const;

    Options _options;
    QPointer<QWebSocket> _socket;
    State _state = State::Connecting;
    bool _everConnected = false;
    bool _greeted = false;
    int _failures = 0;
    qint64 _nextId = 1;
    QString _problem;
    QString _toldProblem;  // the reason stateChanged last went out with
    QString _reason;       // why the attempt under way failed, once known
    std::map<qint64, Pending> _pending;
    QList<Queued> _queued;  // before the first connection only
    // The App's open listens by key (channel, or channel and listener id), in the order made.
    std::map<QString, Listen> _listens;
    QList<QString> _listenOrder;
    QStringList _openedChannels;  // announced by the server; gone with the connection
    QTimer* _heartbeat = nullptr;
    bool _pongDue = false;
};

}  // namespace server
