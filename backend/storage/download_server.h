// The loopback HTTP server behind download URLs:
//   http://127.0.0.1:<port>/v0/b/<bucket>/o/<percent-encoded path>?alt=media&token=<token>
// It listens on 127.0.0.1 only, answers GET and HEAD (with single byte ranges, which the video player
// needs to seek), and serves an object only to a request that carries the object's own token (compared
// in constant time). A wrong token and a missing object get the same 404. The port is remembered so
// URLs stored in documents keep working after a restart; when it is taken, stored URLs are rebased
// to the new port as documents are read (rebased()).
// Other rooms of the backend may add pages of their own (setPage): plain HTML over GET and form POST,
// never cached.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>
#include <memory>

#include <optional>

namespace backend::storage {

class BlobStore;
struct ObjectInfo;

// A request to a page: its method ("GET" or "POST"), the query of its address and, for a POST of
// application/x-www-form-urlencoded, the form's fields.
struct PageRequest {
    QByteArray method;
    QUrlQuery query;
    QUrlQuery form;
};
struct PageReply {
    int status = 200;
    QByteArray html;  // UTF-8
};
using PageHandler = std::function<QCoro::Task<PageReply>(PageRequest)>;

class DownloadServer : public QObject {
    Q_OBJECT
public:
    DownloadServer(BlobStore& store, QObject* parent = nullptr);
    ~DownloadServer() override;

    // Listens on `preferredPort` (0: the remembered one, else any free one). When the wanted port is
    // taken by someone else, takes a free one: URLs of earlier runs then name an old port, and
    // rebased() moves them to this one when they are read.
    bool start(quint16 preferredPort = 0);
    void stop();
    quint16 port() const;
    bool isListening() const { return _server.isListening(); }

    QString urlFor(const ObjectInfo& object) const;
    // What every download URL of this bucket starts with now: "http://127.0.0.1:<port>/v0/b/<bucket>/o/".
    QString urlPrefix() const;
    // The object a download URL of this bucket names (on any port: stored URLs may name an earlier
    // one), when the URL carries its token or a valid signature; nothing for any other address.
    std::optional<ObjectInfo> objectFor(const QString& url) const;
    // A download URL of this server made in an earlier run, on another port, moved to the current
    // port; any other text comes back unchanged. Stored URLs keep loading whatever port is free.
    QString rebased(const QString& text) const;
    // A URL that works until `expiresAtSecs` (seconds since 1970) and carries that time as "Expires",
    // signed with the install's key (HMAC-SHA256 over bucket, path and expiry).
    QString signedUrlFor(const ObjectInfo& object, qint64 expiresAtSecs) const;
    static QString signature(const QByteArray& key, const QString& bucket, const QString& path, qint64 expiresAtSecs);

    // Serves `path` (such as "/auth/reset") with `handler`; the pages outlive no server.
    void setPage(const QString& path, PageHandler handler);
    // http://127.0.0.1:<port><path>?<query> of a page.
    QString pageUrl(const QString& path, const QUrlQuery& query) const;

private:
    void onNewConnection();
    BlobStore& _store;
    QTcpServer _server;
    std::shared_ptr<QHash<QByteArray, PageHandler>> _pages = std::make_shared<QHash<QByteArray, PageHandler>>();
};

}  // namespace backend::storage
