// The loopback HTTP server behind download URLs:
//   http://127.0.0.1:<port>/v0/b/<bucket>/o/<percent-encoded path>?alt=media&token=<token>
// It listens on 127.0.0.1 only, answers GET and HEAD (with single byte ranges, which the video player
// needs to seek; other Range forms are ignored and the whole object sent), only to requests whose Host
// is 127.0.0.1:<port> or localhost:<port> (421 otherwise: a page rebound to 127.0.0.1 learns nothing),
// and serves an object only to a request that carries the object's own token (compared
// in constant time). A wrong token and a missing object get the same 404. The port is remembered so
// URLs stored in documents keep working after a restart; when it is taken, stored URLs are rebased
// to the new port as documents are read (rebased()).
// It answers from a thread of its own, with its own connection to the objects' metadata: a client in
// this process that opens a download URL synchronously (a media decoder does) is answered even while
// the UI thread waits for it.
// Other rooms of the backend may add pages of their own (setPage): plain HTML over GET and form POST,
// never cached.
#pragma once

#include "backend/common/public_access.h"

#include <QCoroTask>
#include <QObject>
#include <QThread>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>

#include <optional>

namespace backend::storage {

class BlobStore;
struct ObjectInfo;
struct Site;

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

// A page of the server: what a GET shows and what a form POST does.
struct Page {
    // Answers a GET on the server's own thread, from the request alone: it touches no service (those
    // live on the UI thread), so the page shows even while the UI thread is busy.
    std::function<PageReply(const PageRequest&)> show;
    // Answers a form POST on the thread that set the page, where the services live; the server's
    // thread goes on answering others meanwhile.
    PageHandler submit;
};

// A loopback port held for the download server before the storage comes up: already listening, so
// no other program can bind or listen on it once its number is handed out; connections made
// meanwhile wait in the queue until the server takes the socket over and answers them. So the
// address its URLs will carry is known without starting the storage.
class PortReservation {
public:
    // Holds 127.0.0.1:`wanted`, or a free port when `wanted` is 0 or another program listens on it.
    explicit PortReservation(quint16 wanted);
    ~PortReservation();
    PortReservation(const PortReservation&) = delete;
    PortReservation& operator=(const PortReservation&) = delete;

    bool isValid() const { return _fd >= 0; }
    quint16 port() const { return _port; }
    // The bound socket, for the one who listens on it (-1 afterwards; it is theirs to close).
    int take() { return std::exchange(_fd, -1); }

private:
    int _fd = -1;
    quint16 _port = 0;
};

class DownloadServer : public QObject {
    Q_OBJECT
public:
    // `preferredPort` 0: the remembered one, else any free one.
    DownloadServer(BlobStore& store, quint16 preferredPort = 0, QObject* parent = nullptr);
    ~DownloadServer() override;

    // Starts listening (once): on the preferred port, or on a free one when someone else has it; URLs
    // of earlier runs then name an old port, and rebased() moves them to this one when they are read.
    // Every use that needs the server's address starts it. After stop() it stays stopped.
    bool start();
    void stop();
    // Listens on this held port when it starts, instead of the preferred or remembered one (before
    // start(); an invalid one is ignored).
    void useReservation(std::unique_ptr<PortReservation> held);
    // Serves on `access` instead of loopback (before start()): URLs then name its host and port, over
    // https when it has TLS; no port is held or remembered.
    void servePublicly(PublicAccess access);
    quint16 port() const { return _port; }
    bool isListening() const { return _port != 0; }

    QString urlFor(const ObjectInfo& object);
    // What every download URL of this bucket starts with now: "http://127.0.0.1:<port>/v0/b/<bucket>/o/"
    // (or the public origin's).
    QString urlPrefix();
    // The same for a bucket's server on `port`.
    static QString urlPrefixFor(quint16 port, const QString& bucket);
    // The object a download URL of this bucket names (on any port: stored URLs may name an earlier
    // one), when the URL carries its token or a valid signature; nothing for any other address.
    std::optional<ObjectInfo> objectFor(const QString& url) const;
    // A download URL of this server made in an earlier run, on another port, moved to the current
    // port; any other text comes back unchanged. Stored URLs keep loading whatever port is free.
    QString rebased(const QString& text);
    // A URL that works until `expiresAtSecs` (seconds since 1970) and carries that time as "Expires",
    // signed with the install's key (HMAC-SHA256 over bucket, path and expiry).
    QString signedUrlFor(const ObjectInfo& object, qint64 expiresAtSecs);
    static QString signature(const QByteArray& key, const QString& bucket, const QString& path, qint64 expiresAtSecs);

    // Serves `path` (such as "/auth/reset") with `page`; the pages outlive no server.
    void setPage(const QString& path, Page page);
    // http://127.0.0.1:<port><path>?<query> of a page (or the public origin's).
    QString pageUrl(const QString& path, const QUrlQuery& query);

    class Listener;  // the part on the server's thread

private:
    // "http://127.0.0.1:<port>", or the public "https://<host>:<port>"; starts the server.
    QString origin();

    BlobStore& _store;
    std::optional<PublicAccess> _public;
    quint16 _preferredPort;
    quint16 _port = 0;
    bool _stopped = false;
    std::unique_ptr<PortReservation> _held;
    std::shared_ptr<Site> _site;
    QObject* _desk;  // where form posts are handled: this thread
    QThread* _thread = nullptr;
    Listener* _listener = nullptr;
};

}  // namespace backend::storage
