// The server's configuration file (JSON): where it listens, the URL programs use, its TLS certificate
// and key, and the keys the backend uses, which stay on the server. Example:
//   {"listen": "0.0.0.0", "port": 8443, "publicUrl": "wss://chat.example.org:8443", "storagePort": 8444,
//    "liveVoicePort": 8445,
//    "tls": {"certificate": "server.crt", "key": "server.key"}, "geminiApiKey": "…", "heartbeatSeconds": 15,
//    "maxWaitingConnectionsPerAddress": 256}
// Relative paths are taken from the file's folder. The public URL is the address programs are given;
// its host is also the name download URLs (https://<host>:<storagePort>/…) and the live-voice
// endpoint (wss://<host>:<liveVoicePort>/…) carry, with the same certificate.
#pragma once

#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>

namespace backend {
struct PublicAccess;
}

namespace server {

struct ServerConfig {
    QHostAddress listen = QHostAddress::LocalHost;
    quint16 port = 0;  // 0: any free port (tests)
    QString publicUrl;  // empty: the listen address
    quint16 storagePort = 0;  // the download server's; 0: any free port
    quint16 liveVoicePort = 0;  // the live-voice endpoint's; 0: any free port
    QString certificateFile;  // both empty: no TLS (loopback only)
    QString keyFile;
    QString geminiApiKey;  // secret: never logged
    int heartbeatMs = 15000;
    // A connection must have introduced itself (TLS, upgrade, hello) within this time.
    int helloTimeoutMs = 10000;
    // How many connections of one client address may be open at once before they introduced
    // themselves ("maxWaitingConnectionsPerAddress"); the next ones are closed at once. Enough for a few hundred programs behind one
    // address starting together.
    int maxWaitingPerAddress = 256;

    bool usesTls() const { return !certificateFile.isEmpty(); }
    // Reads the file. Throws std::runtime_error naming the problem (never a value of the file).
    static ServerConfig load(const QString& path);
    // Throws std::runtime_error when the configuration must not be served: a non-loopback address
    // without TLS, or half of the TLS pair.
    void check() const;
    // The name programs reach this server by: the public URL's host, else the listen address.
    QString publicHost() const;
    // The server's TLS (its certificate chain and key). Throws std::runtime_error when they cannot
    // be read.
    QSslConfiguration tlsConfiguration() const;
    // Where and how a server of the backend (downloads, live voice) serves other computers on `port`.
    // Throws as tlsConfiguration().
    backend::PublicAccess publicAccess(quint16 port) const;
};

}  // namespace server
