// How a server of the backend is reached from other computers: where it listens, the name its
// addresses carry (which its Host check then accepts, with the port listened on) and, for https and
// wss, its TLS. Without it the backend's servers answer this computer only, on loopback.
#pragma once

#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace backend {

struct PublicAccess {
    QHostAddress address = QHostAddress::Any;
    quint16 port = 0;  // 0: any free one
    QString hostName;
    std::optional<QSslConfiguration> tls;

    // "https://name:port" or "http://name:port" (`secure`/`plain` name the schemes).
    QString origin(quint16 listening, const char* secure = "https", const char* plain = "http") const {
        return QString::fromLatin1(tls ? secure : plain) + u"://" + hostName + u':' + QString::number(listening);
    }
};

}  // namespace backend
