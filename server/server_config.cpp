/*
 * Reads the JSON configuration into a ServerConfig, checking each key as it is read and then the
 * keys together in check(). Every problem throws std::runtime_error through bad(), with a message
 * that names the key but never its value. tlsConfiguration() and publicAccess() read the
 * certificate and key files anew on each call.
 */
#include "server/server_config.h"

#include "backend/common/public_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace server {

namespace {
[[noreturn]] void bad(const QString& what) { throw std::runtime_error("Server configuration: " + what.toStdString()); }

// A missing or null key gives empty text, so "listen": null keeps the loopback default; any value
// that is present but not a string throws.
QString text(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isString()) bad(u"\"%1\" must be a text"_s.arg(key));
    return v.toString();
}
}  // namespace

ServerConfig ServerConfig::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) bad(u"cannot read the file"_s);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) bad(u"the file is not a JSON object"_s);
    const QJsonObject root = doc.object();
    const QDir base = QFileInfo(path).absoluteDir();
    // A relative path is taken from the configuration file's folder: with /etc/v/server.json,
    // "server.crt" becomes /etc/v/server.crt. Empty stays empty so that check() can see a
    // half-given pair.
    auto resolved = [&base](const QString& p) { return p.isEmpty() ? p : QDir::cleanPath(base.absoluteFilePath(p)); };

    ServerConfig c;
    if (const QString address = text(root, u"listen"_s); !address.isEmpty()) {
        if (!c.listen.setAddress(address)) bad(u"\"listen\" is not an IP address"_s);
    }
    if (root.contains(u"port"_s)) {
        // toInt(-1) gives -1 for anything that is not a whole number, so "8443" as text or 8443.5
        // fails the range check.
        const int port = root.value(u"port"_s).toInt(-1);
        if (port < 0 || port > 65535) bad(u"\"port\" must be a number from 0 to 65535"_s);
        c.port = quint16(port);
    }
    c.publicUrl = text(root, u"publicUrl"_s);
    // One loop checks both ports through pointers into c; a key that is absent leaves its port at
    // 0.
    for (const auto& [key, port] : {std::pair{u"storagePort"_s, &c.storagePort}, std::pair{u"liveVoicePort"_s, &c.liveVoicePort}}) {
        if (!root.contains(key)) continue;
        const int value = root.value(key).toInt(-1);
        if (value < 0 || value > 65535) bad(u"\"%1\" must be a number from 0 to 65535"_s.arg(key));
        *port = quint16(value);
    }
    // A "tls" object without one of its keys leaves that path empty; check() then refuses the half
    // pair.
    if (root.contains(u"tls"_s)) {
        if (!root.value(u"tls"_s).isObject()) bad(u"\"tls\" must be an object"_s);
        const QJsonObject tls = root.value(u"tls"_s).toObject();
        c.certificateFile = resolved(text(tls, u"certificate"_s));
        c.keyFile = resolved(text(tls, u"key"_s));
    }
    c.geminiApiKey = text(root, u"geminiApiKey"_s);
    if (root.contains(u"heartbeatSeconds"_s)) {
        const int seconds = root.value(u"heartbeatSeconds"_s).toInt(-1);
        // Seconds become milliseconds: 15 gives 15000.
        if (seconds < 1 || seconds > 3600) bad(u"\"heartbeatSeconds\" must be from 1 to 3600"_s);
        c.heartbeatMs = seconds * 1000;
    }
    if (root.contains(u"maxWaitingConnectionsPerAddress"_s)) {
        const int most = root.value(u"maxWaitingConnectionsPerAddress"_s).toInt(-1);
        if (most < 1 || most > 100000) bad(u"\"maxWaitingConnectionsPerAddress\" must be from 1 to 100000"_s);
        c.maxWaitingPerAddress = most;
    }
    // Run after every key is read, so the rules that tie keys together see the final values.
    c.check();
    return c;
}

void ServerConfig::check() const {
    if (certificateFile.isEmpty() != keyFile.isEmpty()) bad(u"\"tls\" needs both \"certificate\" and \"key\""_s);
    if (!usesTls() && !listen.isLoopback())
        bad(u"listening on an address other than loopback needs TLS (\"tls\": {\"certificate\", \"key\"})"_s);
    if (!publicUrl.isEmpty()) {
        const QUrl url(publicUrl, QUrl::StrictMode);
        const QString scheme = url.scheme();
        // The scheme must be ws or wss and the URL must have a host; wss is also refused below
        // when there is no TLS.
        if (!url.isValid() || url.host().isEmpty() || (scheme != u"wss"_s && scheme != u"ws"_s))
            bad(u"\"publicUrl\" must be a wss:// address with a host name"_s);
        if (scheme == u"wss"_s && !usesTls()) bad(u"\"publicUrl\" is wss:// but the server has no TLS"_s);
    }
}

QString ServerConfig::publicHost() const {
    if (!publicUrl.isEmpty()) return QUrl(publicUrl).host().toLower();
    return listen.toString();
}

namespace {
QByteArray readFile(const QString& path, const char* what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) bad(u"cannot read the TLS %1 file"_s.arg(QLatin1String(what)));
    return file.readAll();
}
}  // namespace

QSslConfiguration ServerConfig::tlsConfiguration() const {
    // Every certificate of the PEM file becomes the local chain, in the order of the file.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(readFile(certificateFile, "certificate"));
    if (chain.isEmpty()) bad(u"the TLS certificate file holds no certificate"_s);
    const QByteArray keyBytes = readFile(keyFile, "key");
    // The PEM key is tried as EC, then as RSA; a key that is neither fails.
    QSslKey key(keyBytes, QSsl::Ec);
    if (key.isNull()) key = QSslKey(keyBytes, QSsl::Rsa);
    if (key.isNull()) bad(u"the TLS key file holds no usable key (EC or RSA, PEM)"_s);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // programs prove who they are by their credential
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    return tls;
}

backend::PublicAccess ServerConfig::publicAccess(quint16 port) const {
    backend::PublicAccess access;
    access.address = listen;
    access.port = port;
    access.hostName = publicHost();
    // Without TLS, access.tls keeps its default value.
    if (usesTls()) access.tls = tlsConfiguration();
    return access;
}

}  // namespace server
