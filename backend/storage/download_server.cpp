#include "backend/storage/download_server.h"

#include "backend/common/clock.h"
#include "backend/common/loopback_host.h"
#include "backend/common/random_id.h"
#include "backend/storage/blob_store.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <limits>
#include <optional>
#include <utility>

#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStorageServer, "vornix.storage")

namespace backend::storage {
namespace {

constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
constexpr int kIdleTimeoutMs = 30 * 1000;
constexpr int kMaxHandshakes = 1024;
constexpr qint64 kWriteChunk = 64 * 1024;

// Where the request's head ends: at the first empty line, whether lines end in CR LF or, as some
// clients send them, in a bare LF. -1 while no empty line has come.
qsizetype headEnd(const QByteArray& buffer) {
    qsizetype start = 0;
    while (start < buffer.size()) {
        const qsizetype lf = buffer.indexOf('\n', start);
        if (lf < 0) return -1;
        const qsizetype length = lf - start;
        if (length == 0 || (length == 1 && buffer.at(start) == '\r')) return start;
        start = lf + 1;
    }
    return -1;
}

// A byte position of a Range header: digits only, and a number that fits (std::nullopt otherwise;
// "99999999999999999999" is too large, not zero).
std::optional<qint64> bytePosition(const QString& digits) {
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

// What a Range header asks of a file of `size` bytes. Only a single byte range is served; anything
// the server cannot be held to (another unit, several ranges, a malformed or backwards range) is
// ignored and the whole object sent (RFC 9110, 14.2); a valid range wholly past the end is refused.
struct RangeAnswer {
    enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
    qint64 first = 0, last = 0;
};

RangeAnswer byteRange(const QByteArray& header, qint64 size) {
    static const QRegularExpression re(u"^bytes=(\\d*)-(\\d*)$"_s, QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(header).trimmed());
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty())) return {};
    constexpr qint64 kBeyondAnyFile = std::numeric_limits<qint64>::max();
    if (m.captured(1).isEmpty()) {  // the last n bytes; more than the file has means all of it
        const qint64 n = bytePosition(m.captured(2)).value_or(kBeyondAnyFile);
        if (n == 0 || size == 0) return {RangeAnswer::Unsatisfiable};
        return {RangeAnswer::Part, qMax<qint64>(0, size - n), size - 1};
    }
    const auto first = bytePosition(m.captured(1));
    const qint64 asked = m.captured(2).isEmpty() ? kBeyondAnyFile : bytePosition(m.captured(2)).value_or(kBeyondAnyFile);
    if (first && *first > asked) return {};  // backwards: not a valid range
    if (!first || *first >= size) return {RangeAnswer::Unsatisfiable};  // starts past the end, however far
    return {RangeAnswer::Part, *first, qMin(size - 1, asked)};
}

// A stored content type goes into a response header: one without line breaks or other control
// characters is sent as it is, any other as plain bytes.
QByteArray headerSafeContentType(const QString& contentType) {
    for (const QChar c : contentType)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return "application/octet-stream";
    return contentType.toUtf8();
}

constexpr qsizetype kMaxFormBytes = 16 * 1024;
const PageReply kPageFailed{500, QByteArrayLiteral("<!doctype html><title>Error</title><p>Something went wrong.</p>")};

// What a download URL is checked against: the bucket, the install's signing key, the clock for the
// expiry of signed URLs and a way to look an object up.
struct Checker {
    QString bucket;
    QByteArray signingKey;
    const Clock* clock = nullptr;
    std::function<std::optional<ObjectInfo>(const QString& path)> find;
};

// The object a request target ("/v0/b/<bucket>/o/<path>?…") names, when the target carries the
// object's own token, or a signature of the install over bucket, path and an expiry not yet past.
std::optional<ObjectInfo> objectAt(const Checker& checker, const QByteArray& target) {
    // Split the raw target before decoding, so an encoded "/" stays inside the object name.
    const qsizetype q = target.indexOf('?');
    const QList<QByteArray> segments = target.left(q < 0 ? target.size() : q).split('/');
    const QUrlQuery query(QString::fromUtf8(q < 0 ? QByteArray() : target.mid(q + 1)));
    if (segments.size() != 6 || !segments[0].isEmpty() || segments[1] != "v0" || segments[2] != "b" || segments[4] != "o")
        return std::nullopt;
    if (QUrl::fromPercentEncoding(segments[3]) != checker.bucket) return std::nullopt;
    auto object = checker.find(QUrl::fromPercentEncoding(segments[5]));
    if (!object) return std::nullopt;
    const QString token = query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    if (!token.isEmpty()) return random::equalSecrets(token, object->token) ? object : std::nullopt;
    const QString expires = query.queryItemValue(u"Expires"_s, QUrl::FullyDecoded);
    const QString signature = query.queryItemValue(u"Signature"_s, QUrl::FullyDecoded);
    bool ok = false;
    const qint64 at = expires.toLongLong(&ok);
    if (!ok || signature.isEmpty() || checker.clock->nowMs() / 1000 > at) return std::nullopt;
    if (!random::equalSecrets(signature, DownloadServer::signature(checker.signingKey, checker.bucket, object->path, at)))
        return std::nullopt;
    return object;
}

}  // namespace

// What the two threads share: the pages, which may be set while the server runs.
struct Site {
    QMutex mutex;
    QHash<QByteArray, Page> pages;

    std::optional<Page> page(const QByteArray& path) {
        QMutexLocker lock(&mutex);
        const auto it = pages.constFind(path);
        if (it == pages.constEnd()) return std::nullopt;
        return *it;
    }
};

namespace {
class Exchange;
}  // namespace

// The server's thread: the listening socket, its connections and a metadata connection of its own.
// Made on the owner's thread, then moved to the server's; deleted on the owner's thread once the
// server's thread has ended.
class DownloadServer::Listener : public QObject {
public:
    Listener(Checker checker, std::shared_ptr<Site> site, QObject* desk, const std::optional<PublicAccess>& access)
        : _checker(std::move(checker)), _site(std::move(site)), _desk(desk) {
        if (access && access->tls) {
            auto* tls = new QSslServer(this);
            tls->setSslConfiguration(*access->tls);
            // A connection in its TLS handshake counts as pending; at the limit nothing more is taken
            // until one ends (each ends within the handshake's deadline). Qt's own limit is so low
            // that a few silent connections would leave everyone else unanswered.
            tls->setMaxPendingConnections(kMaxHandshakes);
            _tcp = tls;
        } else {
            _tcp = new QTcpServer(this);
        }
        if (access) {
            _publicHost = access->hostName.toLower().toUtf8();
            _defaultPort = access->tls ? 443 : 80;
        }
        // A burst of connections waits in the kernel's queue until taken, rather than being left
        // half-made there (the client then believes it is connected and nobody ever answers it).
        _tcp->setListenBacklogSize(SOMAXCONN);
        connect(_tcp, &QTcpServer::newConnection, this, &Listener::onNewConnection);
        // A TLS connection is pending only once its handshake is done, after its newConnection.
        connect(_tcp, &QTcpServer::pendingConnectionAvailable, this, &Listener::onNewConnection);
    }

    // Whether a request's Host lines name this server: by its loopback name, or by its public one.
    bool isNamedBy(const QList<QByteArray>& hosts) const {
        const quint16 port = _tcp->serverPort();
        if (_publicHost.isEmpty()) return namesLoopbackServer(hosts, port);
        return namesPublicServer(hosts, _publicHost, port, _defaultPort);
    }

    // On the server's thread. The port listened on, 0 when none could be had.
    quint16 listen(const QHostAddress& address, quint16 wanted, QString* error) {
        if (_tcp->isListening()) return _tcp->serverPort();
        if (!_tcp->listen(address, wanted)) {
            *error = _tcp->errorString();
            return 0;
        }
        return _tcp->serverPort();
    }
    // On the server's thread: listens on a held socket (taking it, also when that fails).
    quint16 listenOn(int fd, QString* error) {
        if (_tcp->isListening()) {
            ::close(fd);
            return _tcp->serverPort();
        }
        // As a server's own socket: its connections, once closed, never keep the port from the next
        // run. The held socket already listens (nobody else can bind the port then); listening again
        // only keeps it so.
        const int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return 0;
        }
        if (!_tcp->setSocketDescriptor(fd)) {
            *error = _tcp->errorString();
            ::close(fd);
            return 0;
        }
        return _tcp->serverPort();
    }
    void close() { _tcp->close(); }

    const Checker& checker() const { return _checker; }
    std::optional<Page> page(const QByteArray& path) const { return _site->page(path); }
    quint16 port() const { return _tcp->serverPort(); }

    // A form post is handled where the services live; its reply comes back to the exchange that asked,
    // if that is still there.
    void submit(Exchange* exchange, PageHandler handler, PageRequest request);

private:
    void onNewConnection();

    Checker _checker;
    std::shared_ptr<Site> _site;
    QObject* _desk;
    QTcpServer* _tcp = nullptr;
    QByteArray _publicHost;  // empty: loopback only
    quint16 _defaultPort = 0;
    quint64 _nextId = 0;
    QHash<quint64, QPointer<Exchange>> _waiting;
};

namespace {

// One connection: reads one request, answers it, closes.
class Exchange : public QObject {
public:
    Exchange(QTcpSocket* socket, DownloadServer::Listener& listener)
        : QObject(socket), _socket(socket), _listener(listener) {
        connect(socket, &QTcpSocket::readyRead, this, [this] { onRead(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        _idle.setSingleShot(true);
        connect(&_idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        _idle.start(kIdleTimeoutMs);
    }

    void respondPage(const PageReply& reply) {
        QByteArray h = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Error") + "\r\n";
        h += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(reply.html.size()) + "\r\n";
        // The page carries a secret in its address: keep it out of caches, referrers and frames.
        h += "Cache-Control: no-store\r\nPragma: no-cache\r\nReferrer-Policy: no-referrer\r\n"
             "X-Frame-Options: DENY\r\nX-Content-Type-Options: nosniff\r\n"
             "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; form-action 'self'\r\n"
             "Connection: close\r\n\r\n";
        _socket->write(h + reply.html);
        _remaining = 0;
        finishWhenWritten();
    }

private:
    void onRead() {
        if (_page) return readForm();
        if (_answered) return;
        _buffer += _socket->readAll();
        const qsizetype end = headEnd(_buffer);
        if (end < 0) {
            if (_buffer.size() > kMaxHeaderBytes) respondError(431, "Request Header Fields Too Large");
            return;
        }
        handle(_buffer.left(end));
    }

    void handle(const QByteArray& head) {
        _answered = true;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) return respondError(400, "Bad Request");
        const QByteArray method = request[0];
        QByteArray range;
        QList<QByteArray> hosts;
        QByteArray contentType;
        qint64 contentLength = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "range") range = value;
            else if (name == "host") hosts << value.toLower();
            else if (name == "content-type") contentType = value.toLower();
            else if (name == "content-length") contentLength = value.toLongLong();
        }
        // Only a request addressed to this server by its own name (on loopback, its loopback name: a
        // web page that had a name of its own rebound to 127.0.0.1 still sends that name, and learns
        // nothing).
        if (!_listener.isNamedBy(hosts)) return respondError(421, "Misdirected Request");
        // Split the raw target before decoding, so an encoded "/" stays inside the object name.
        const QByteArray target = request[1];
        const qsizetype q = target.indexOf('?');
        if (auto page = _listener.page(target.left(q < 0 ? target.size() : q))) {
            if (method != "GET" && method != "POST") return respondError(405, "Method Not Allowed");
            _page = std::move(page);
            _request.method = method;
            _request.query = QUrlQuery(QString::fromUtf8(q < 0 ? QByteArray() : target.mid(q + 1)));
            if (method == "GET") return runPage();
            if (!contentType.startsWith("application/x-www-form-urlencoded")) return respondError(415, "Unsupported Media Type");
            if (contentLength < 0 || contentLength > kMaxFormBytes) return respondError(413, "Content Too Large");
            _formLength = contentLength;
            const qsizetype bodyStart = _buffer.indexOf('\n', headEnd(_buffer)) + 1;
            _buffer = _buffer.mid(bodyStart);
            return readForm();
        }
        if (method != "GET" && method != "HEAD") return respondError(405, "Method Not Allowed");
        _head = method == "HEAD";
        const auto object = objectAt(_listener.checker(), target);
        if (!object) return respondError(404, "Not Found");
        serve(*object, range);
    }

    void readForm() {
        if (_pageStarted) return;
        _buffer += _socket->readAll();
        if (_buffer.size() > _formLength) return respondError(400, "Bad Request");
        if (_buffer.size() < _formLength) return;
        // Form encoding writes a blank as "+"; QUrlQuery would keep it.
        QByteArray form = _buffer;
        form.replace('+', ' ');
        _request.form = QUrlQuery(QString::fromUtf8(form));
        runPage();
    }

    void runPage() {
        _pageStarted = true;
        if (_request.method == "GET") {
            PageReply reply;
            try {
                reply = _page->show ? _page->show(_request) : PageReply{405, {}};
            } catch (...) {
                reply = kPageFailed;
            }
            return respondPage(reply);
        }
        if (!_page->submit) return respondError(405, "Method Not Allowed");
        _listener.submit(this, _page->submit, _request);
    }

    void serve(const ObjectInfo& object, const QByteArray& range) {
        _file.setFileName(object.blobFile);
        if (!_file.open(QIODevice::ReadOnly)) return respondError(404, "Not Found");
        const qint64 size = _file.size();
        qint64 first = 0, last = size - 1;
        int status = 200;
        // Ranges are served to GET only; HEAD describes the whole object.
        const RangeAnswer wanted = range.isEmpty() || _head ? RangeAnswer{} : byteRange(range, size);
        if (wanted.kind == RangeAnswer::Unsatisfiable) {
            QByteArray h = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + QByteArray::number(size) +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            _socket->write(h);
            _remaining = 0;
            return finishWhenWritten();
        }
        if (wanted.kind == RangeAnswer::Part) {
            first = wanted.first;
            last = wanted.last;
            status = 206;
        }
        _remaining = size == 0 ? 0 : last - first + 1;
        QByteArray h = status == 200 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
        h += "Content-Type: " + headerSafeContentType(object.contentType) + "\r\n";
        h += "Content-Length: " + QByteArray::number(_remaining) + "\r\n";
        if (status == 206)
            h += "Content-Range: bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                 QByteArray::number(size) + "\r\n";
        h += "Accept-Ranges: bytes\r\nCache-Control: private, max-age=3600\r\nConnection: close\r\n\r\n";
        _socket->write(h);
        if (_head) _remaining = 0;
        _file.seek(first);
        pump();
    }

    void pump() {
        _idle.start(kIdleTimeoutMs);
        if (!_answered) return;
        while (_remaining > 0 && _socket->bytesToWrite() < 4 * kWriteChunk) {
            const QByteArray chunk = _file.read(qMin(kWriteChunk, _remaining));
            if (chunk.isEmpty()) {
                _socket->abort();
                return;
            }
            _remaining -= chunk.size();
            _socket->write(chunk);
        }
        if (_remaining == 0) finishWhenWritten();
    }

    void finishWhenWritten() {
        if (_socket->bytesToWrite() == 0) _socket->disconnectFromHost();
        else if (!_closing) {
            _closing = true;
            connect(_socket, &QTcpSocket::bytesWritten, this, [this] {
                if (_socket->bytesToWrite() == 0) _socket->disconnectFromHost();
            });
        }
    }

    void respondError(int status, const char* reason) {
        _answered = true;
        _pageStarted = true;
        const QByteArray body = QByteArray::number(status) + ' ' + reason + '\n';
        _socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                       "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body);
        _remaining = 0;
        finishWhenWritten();
    }

    QTcpSocket* _socket;
    DownloadServer::Listener& _listener;
    std::optional<Page> _page;
    PageRequest _request;
    qint64 _formLength = 0;
    bool _pageStarted = false;
    QByteArray _buffer;
    QFile _file;
    qint64 _remaining = 0;
    bool _answered = false;
    bool _head = false;
    bool _closing = false;
    QTimer _idle;
};

}  // namespace

void DownloadServer::Listener::onNewConnection() {
    while (QTcpSocket* socket = _tcp->nextPendingConnection()) new Exchange(socket, *this);
}

void DownloadServer::Listener::submit(Exchange* exchange, PageHandler handler, PageRequest request) {
    const quint64 id = ++_nextId;
    _waiting.insert(id, exchange);
    // Made and read on the owner's thread only, which also deletes this listener (after the server's
    // thread has ended): a reply that comes after that finds it gone.
    QMetaObject::invokeMethod(_desk, [self = this, id, handler = std::move(handler), request = std::move(request)]() mutable {
        [](QPointer<Listener> listener, quint64 id, PageHandler page, PageRequest request) -> QCoro::Task<> {
            PageReply reply;
            try {
                QCoro::Task<PageReply> task = page(std::move(request));
                reply = co_await task;
            } catch (...) {
                reply = kPageFailed;
            }
            if (!listener) co_return;
            QMetaObject::invokeMethod(listener.data(), [listener = listener.data(), id, reply] {
                if (QPointer<Exchange> exchange = listener->_waiting.take(id)) exchange->respondPage(reply);
            }, Qt::QueuedConnection);
        }(QPointer<Listener>(self), id, std::move(handler), std::move(request));
    }, Qt::QueuedConnection);
}

namespace {
// A TCP socket listening on 127.0.0.1:port (0: any free one); -1 when it cannot be had. `reuse` lets
// it share the port with connections of an earlier run still closing. It listens at once: a socket
// that is only bound with SO_REUSEADDR can be bound again by anyone who sets it too, and whoever
// listens first then owns the port, while our URLs already name it.
int listeningSocket(quint16 port, bool reuse) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    if (reuse && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

PortReservation::PortReservation(quint16 wanted) {
    if (wanted) {
        // Held for this program alone; failing that, shared only with connections still closing.
        _fd = listeningSocket(wanted, false);
        if (_fd < 0) _fd = listeningSocket(wanted, true);
        if (_fd < 0)
            qCWarning(lcStorageServer).noquote() << "Storage: port" << wanted
                                                 << "is taken; download URLs of earlier runs are moved to the new port as they are read";
    }
    if (_fd < 0) _fd = listeningSocket(0, false);
    if (_fd < 0) {
        qCWarning(lcStorageServer).noquote() << "Storage: no loopback port can be held:" << std::strerror(errno);
        return;
    }
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(_fd);
        _fd = -1;
        return;
    }
    _port = ntohs(address.sin_port);
}

PortReservation::~PortReservation() {
    if (_fd >= 0) ::close(_fd);
}

DownloadServer::DownloadServer(BlobStore& store, quint16 preferredPort, QObject* parent)
    : QObject(parent), _store(store), _preferredPort(preferredPort), _site(std::make_shared<Site>()), _desk(new QObject(this)) {}

DownloadServer::~DownloadServer() { stop(); }

bool DownloadServer::start() {
    if (_port) return true;
    if (_stopped) return false;
    if (!_listener) {
        Checker checker;
        checker.bucket = _store.bucket();
        checker.signingKey = _store.signingKey();
        checker.clock = &_store.clock();
        checker.find = [reader = std::make_shared<ObjectReader>(_store.dataDir(), _store.bucket())](const QString& path) {
            return reader->find(path);
        };
        _listener = new Listener(std::move(checker), _site, _desk, _public);
        _thread = new QThread(this);
        _thread->setObjectName(u"vornix-storage-server"_s);
        _listener->moveToThread(_thread);
        _thread->start();
    }
    // The server's thread never waits for this one, so waiting here for its answer is safe.
    auto listen = [this](quint16 wanted, QString* error) {
        quint16 port = 0;
        const QHostAddress address = _public ? _public->address : QHostAddress(QHostAddress::LocalHost);
        QMetaObject::invokeMethod(_listener, [&] { port = _listener->listen(address, wanted, error); },
                                  Qt::BlockingQueuedConnection);
        return port;
    };
    QString error;
    if (_public) {
        _port = listen(_public->port, &error);
        if (!_port)
            qCWarning(lcStorageServer).noquote() << "Storage: the download server cannot listen on"
                                                 << _public->address.toString() << "port" << _public->port << ':' << error;
        return _port != 0;
    }
    if (_held) {
        // The port promised in URL prefixes before the server started: exactly that one.
        const quint16 promised = _held->port();
        const int fd = _held->take();
        _held.reset();
        QMetaObject::invokeMethod(_listener, [&] { _port = _listener->listenOn(fd, &error); }, Qt::BlockingQueuedConnection);
        if (!_port)
            qCWarning(lcStorageServer).noquote() << "Storage: the held port" << promised << "cannot be listened on:" << error;
    }
    const quint16 wanted = _preferredPort ? _preferredPort : _store.rememberedPort();
    if (wanted && !_port) _port = listen(wanted, &error);
    if (!_port) {
        if (wanted)
            qCWarning(lcStorageServer).noquote() << "Storage: port" << wanted
                                                 << "is taken; download URLs of earlier runs are moved to the new port as they are read";
        _port = listen(0, &error);
    }
    if (!_port) {
        qCWarning(lcStorageServer).noquote() << "Storage: the download server cannot listen:" << error;
        return false;
    }
    _store.rememberPort(_port);
    return true;
}

void DownloadServer::useReservation(std::unique_ptr<PortReservation> held) {
    if (held && held->isValid() && !_port && !_stopped) _held = std::move(held);
}

void DownloadServer::servePublicly(PublicAccess access) {
    if (_port || _stopped) return;
    _held.reset();
    _public = std::move(access);
}

QString DownloadServer::origin() {
    start();
    if (!_public) return u"http://127.0.0.1:"_s + QString::number(port());
    return _public->origin(port());
}

void DownloadServer::stop() {
    _stopped = true;
    _port = 0;
    _held.reset();
    if (!_thread) return;
    _thread->quit();
    _thread->wait();
    // Its thread has ended: the listener, its socket and its connections go from here.
    delete _listener;
    _listener = nullptr;
    delete _thread;
    _thread = nullptr;
}

QString DownloadServer::signature(const QByteArray& key, const QString& bucket, const QString& path,
                                  qint64 expiresAtSecs) {
    const QByteArray message = bucket.toUtf8() + '\n' + path.toUtf8() + '\n' + QByteArray::number(expiresAtSecs);
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
    crypto_auth_hmacsha256_final(&state, mac);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac), sizeof mac).toHex());
}

QString DownloadServer::signedUrlFor(const ObjectInfo& object, qint64 expiresAtSecs) {
    return origin() + u"/v0/b/%1/o/%2?alt=media&Expires=%3&Signature=%4"_s.arg(
        QString::fromLatin1(QUrl::toPercentEncoding(_store.bucket())),
        QString::fromLatin1(QUrl::toPercentEncoding(object.path)), QString::number(expiresAtSecs),
        signature(_store.signingKey(), _store.bucket(), object.path, expiresAtSecs));
}

QString DownloadServer::rebased(const QString& text) {
    static constexpr QLatin1StringView kLoopback{"http://127.0.0.1:"};
    if (!text.startsWith(kLoopback)) return text;
    const qsizetype slash = text.indexOf(u'/', kLoopback.size());
    if (slash < 0) return text;
    bool ok = false;
    const uint port = QStringView(text).mid(kLoopback.size(), slash - kLoopback.size()).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) return text;
    const QString ours = u"/v0/b/"_s + QString::fromLatin1(QUrl::toPercentEncoding(_store.bucket())) + u"/o/"_s;
    if (!QStringView(text).mid(slash).startsWith(ours)) return text;
    // A URL of ours is read: it must load, so the server is needed now.
    if (!start() || port == this->port()) return text;
    return kLoopback + QString::number(this->port()) + text.mid(slash);
}

std::optional<ObjectInfo> DownloadServer::objectFor(const QString& url) const {
    static const QString kLoopback = u"http://127.0.0.1:"_s;
    qsizetype slash = -1;
    if (url.startsWith(kLoopback)) {
        slash = url.indexOf(u'/', kLoopback.size());
        if (slash < 0) return std::nullopt;
        bool ok = false;
        const uint port = QStringView(url).mid(kLoopback.size(), slash - kLoopback.size()).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) return std::nullopt;
    } else if (_public && _port) {
        const QString ours = _public->origin(_port);
        if (!url.startsWith(ours + u'/')) return std::nullopt;
        slash = ours.size();
    } else {
        return std::nullopt;
    }
    Checker checker;
    checker.bucket = _store.bucket();
    checker.signingKey = _store.signingKey();
    checker.clock = &_store.clock();
    checker.find = [this](const QString& path) { return _store.find(path); };
    return objectAt(checker, url.mid(slash).toUtf8());
}

QString DownloadServer::urlPrefixFor(quint16 port, const QString& bucket) {
    return u"http://127.0.0.1:%1/v0/b/%2/o/"_s.arg(QString::number(port), QString::fromLatin1(QUrl::toPercentEncoding(bucket)));
}

QString DownloadServer::urlPrefix() {
    return origin() + u"/v0/b/%1/o/"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(_store.bucket())));
}

QString DownloadServer::urlFor(const ObjectInfo& object) {
    return urlPrefix() + u"%1?alt=media&token=%2"_s.arg(QString::fromLatin1(QUrl::toPercentEncoding(object.path)),
                                                        object.token);
}

void DownloadServer::setPage(const QString& path, Page page) {
    QMutexLocker lock(&_site->mutex);
    _site->pages.insert(path.toUtf8(), std::move(page));
}

QString DownloadServer::pageUrl(const QString& path, const QUrlQuery& query) {
    QString url = origin() + path;
    const QString q = query.toString(QUrl::FullyEncoded);
    if (!q.isEmpty()) url += u'?' + q;
    return url;
}

}  // namespace backend::storage
