// One live-voice session relayed to the hosted service: the application's frames go up unchanged and
// the service's frames come back unchanged. The key travels only on the upstream address, which this
// process alone knows. When the service cannot be reached or refuses (a bad key or model, no network),
// the local socket closes with the service's reason, the key cut out of it; there is no fallback.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <variant>

class QWebSocket;

namespace backend::live {

class RelaySession : public QObject {
    Q_OBJECT
public:
    // Takes the accepted local socket; `upstream` carries the key in its query.
    RelaySession(QWebSocket* local, QUrl upstream, QObject* parent = nullptr);
    ~RelaySession() override;

    // The hosted endpoint for a settings endpoint ("https://host" → "wss://host<path>?key=…"; a
    // loopback "http://" address becomes "ws://"). Empty when the endpoint is not usable.
    static QUrl upstreamFor(const QString& endpoint, const QString& key);

private:
    void closeLocal(int code, QString reason);
    QString redacted(QString text) const;

    QPointer<QWebSocket> _local;
    QWebSocket* _upstream = nullptr;
    QString _key;
    bool _open = false;
    bool _closing = false;
    QList<std::variant<QString, QByteArray>> _pending;  // local frames sent before the service answered
};

}  // namespace backend::live
