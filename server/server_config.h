// The server's configuration file (JSON): where it listens, the URL programs use, its TLS certificate
// and key, and the keys the backend uses, which stay on the server. Example:
//   {"listen": "0.0.0.0", "port": 8443, "publicUrl": "wss://chat.example.org:8443",
//    "tls": {"certificate": "server.crt", "key": "server.key"}, "geminiApiKey": "…", "heartbeatSeconds": 15}
// Relative paths are taken from the file's folder.
#pragma once

#include <QHostAddress>
#include <QString>

namespace server {

struct ServerConfig {
    QHostAddress listen = QHostAddress::LocalHost;
    quint16 port = 0;  // 0: any free port (tests)
    QString publicUrl;
    QString certificateFile;  // both empty: no TLS (loopback only)
    QString keyFile;
    QString geminiApiKey;  // secret: never logged
    int heartbeatMs = 15000;
    int helloTimeoutMs = 10000;

    bool usesTls() const { return !certificateFile.isEmpty(); }
    // Reads the file. Throws std::runtime_error naming the problem (never a value of the file).
    static ServerConfig load(const QString& path);
    // Throws std::runtime_error when the configuration must not be served: a non-loopback address
    // without TLS, or half of the TLS pair.
    void check() const;
};

}  // namespace server
