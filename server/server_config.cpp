#include "server/server_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace server {

namespace {
[[noreturn]] void bad(const QString& what) { throw std::runtime_error("Server configuration: " + what.toStdString()); }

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
    auto resolved = [&base](const QString& p) { return p.isEmpty() ? p : QDir::cleanPath(base.absoluteFilePath(p)); };

    ServerConfig c;
    if (const QString address = text(root, u"listen"_s); !address.isEmpty()) {
        if (!c.listen.setAddress(address)) bad(u"\"listen\" is not an IP address"_s);
    }
    if (root.contains(u"port"_s)) {
        const int port = root.value(u"port"_s).toInt(-1);
        if (port < 0 || port > 65535) bad(u"\"port\" must be a number from 0 to 65535"_s);
        c.port = quint16(port);
    }
    c.publicUrl = text(root, u"publicUrl"_s);
    if (root.contains(u"tls"_s)) {
        if (!root.value(u"tls"_s).isObject()) bad(u"\"tls\" must be an object"_s);
        const QJsonObject tls = root.value(u"tls"_s).toObject();
        c.certificateFile = resolved(text(tls, u"certificate"_s));
        c.keyFile = resolved(text(tls, u"key"_s));
    }
    c.geminiApiKey = text(root, u"geminiApiKey"_s);
    if (root.contains(u"heartbeatSeconds"_s)) {
        const int seconds = root.value(u"heartbeatSeconds"_s).toInt(-1);
        if (seconds < 1 || seconds > 3600) bad(u"\"heartbeatSeconds\" must be from 1 to 3600"_s);
        c.heartbeatMs = seconds * 1000;
    }
    c.check();
    return c;
}

void ServerConfig::check() const {
    if (certificateFile.isEmpty() != keyFile.isEmpty()) bad(u"\"tls\" needs both \"certificate\" and \"key\""_s);
    if (!usesTls() && !listen.isLoopback())
        bad(u"listening on an address other than loopback needs TLS (\"tls\": {\"certificate\", \"key\"})"_s);
}

}  // namespace server
