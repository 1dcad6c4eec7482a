/*
 * Turns a source text into a local file and a decoded picture. file() returns local sources where
 * they are, returns a cache file already in place, or starts one download per address that later
 * callers join through a shared Pending record. download() fetches, checks and writes the bytes in
 * one step. image() looks in the memory cache first, then decodes the file on a worker thread and
 * stores the picture with its size in KiB as its cost.
 */
#include "kit/widgets/network_image_cache.h"

#include "kit/async/error.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QTimer>
#include <QtConcurrent>

#include <coroutine>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

[[noreturn]] void fail(const QString& code, const QString& message) {
    throw ErrorException(Error{code, message});
}

// A local path for a source that is not a network address, or an empty text.
QString localPath(const QString& source) {
    // file: addresses become paths and qrc: addresses become resource paths starting with ':'.
    // Absolute and resource paths are used as they are; anything else yields empty, which file()
    // reports as invalid-source.
    if (source.startsWith(u"file:"_s)) return QUrl(source).toLocalFile();
    if (source.startsWith(u"qrc:"_s)) return u":"_s + QUrl(source).path();
    if (source.startsWith(u'/') || source.startsWith(u':')) return source;
    return {};
}

QImage decode(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const int side = NetworkImageCache::kMaxDecodedSide;
    if (size.isValid() && (size.width() > side || size.height() > side))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Every cached picture ends up in the same premultiplied format.
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

}  // namespace

bool isNetworkAddress(const QString& source) {
    return source.startsWith(u"http://"_s, Qt::CaseInsensitive) || source.startsWith(u"https://"_s, Qt::CaseInsensitive);
}

// One download that several callers wait for; waiters resume on a later event-loop turn.
struct NetworkImageCache::Pending {
    bool done = false;
    QString path;
    Error error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        done = true;
        // exchange empties the list before resuming. Each waiter resumes on a later event-loop
        // turn rather than inside finish(), so the coroutine that finished completes its own step
        // first.
        for (auto handle : std::exchange(waiters, {})) QTimer::singleShot(0, [handle] { handle.resume(); });
    }
    struct Awaiter {
        Pending* pending;
        // Once done, awaiting does not suspend, so the coroutine that ran the download goes
        // straight on after finish().
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> handle) { pending->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
};

NetworkImageCache::NetworkImageCache(QObject* parent) : QObject(parent) {
    _directory = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/vornix/network_media"_s;
    // 96 × 1024 KiB, that is 96 MiB, since costs are counted in KiB.
    _memory.setMaxCost(96 * 1024);  // in KiB
}

NetworkImageCache::~NetworkImageCache() = default;

NetworkImageCache& NetworkImageCache::instance() {
    static NetworkImageCache* cache = new NetworkImageCache(qApp);
    return *cache;
}

void NetworkImageCache::setDirectory(const QString& directory) { _directory = directory; }

// Bytes become KiB to match the costs, with a floor of 1: a budget of 500 bytes gives 1, not 0.
void NetworkImageCache::setMemoryBudget(qint64 bytes) { _memory.setMaxCost(int(qMax<qint64>(1, bytes / 1024))); }

QString NetworkImageCache::cachePathFor(const QString& source) const {
    // The file name is the SHA-1 hex of the address, so one address always maps to one name.
    const QByteArray hash = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex();
    // Keep the address's extension, so that players and viewers that look at it know the kind.
    QString suffix = QFileInfo(QUrl(source).path()).suffix().toLower();
    static const QRegularExpression plain(u"^[a-z0-9]{1,5}$"_s);
    // Only 1 to 5 lowercase letters or digits are kept: a path ending in photo.JPEG gives .jpeg;
    // one ending in notes.backup (six letters) gets no extension.
    if (!plain.match(suffix).hasMatch()) suffix.clear();
    return _directory + u'/' + QString::fromLatin1(hash) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

QImage NetworkImageCache::cachedImage(const QString& source) const {
    if (const QImage* image = _memory.object(source)) return *image;
    return {};
}

void NetworkImageCache::clearMemory() { _memory.clear(); }

void NetworkImageCache::dropUnused() {
    // keys() returns a list taken before the loop, so entries can be removed inside it.
    for (const QString& key : _memory.keys()) {
        const QImage* image = _memory.object(key);
        // A view showing the picture shares its pixels with the cache: keep those.
        if (image && image->isDetached()) _memory.remove(key);
    }
}

QCoro::Task<QString> NetworkImageCache::file(QString source) {
    // Trimmed, so texts that differ only in surrounding spaces share one cache file and one
    // download.
    const QString trimmed = source.trimmed();
    if (!isNetworkAddress(trimmed)) {
        const QString path = localPath(trimmed);
        if (path.isEmpty()) fail(u"invalid-source"_s, u"Not a network address or local file: "_s + trimmed);
        if (!QFileInfo(path).isFile()) fail(u"not-found"_s, u"No such file: "_s + path);
        co_return path;
    }
    const QString target = cachePathFor(trimmed);
    // A file in place counts as downloaded, because the writing step only puts complete files
    // there.
    if (QFileInfo(target).isFile()) co_return target;

    std::shared_ptr<Pending> pending;
    // A second caller for the same address joins the running download instead of starting another.
    if (auto it = _inFlight.find(trimmed); it != _inFlight.end()) {
        pending = it->second;
    } else {
        pending = std::make_shared<Pending>();
        _inFlight.emplace(trimmed, pending);
        ++_downloads;
        try {
            // The first caller runs the download itself; a failure is kept in the record, so every
            // waiter gets the same error.
            pending->path = co_await download(trimmed, target);
        } catch (...) {
            pending->error = Error::current();
        }
        // The entry is removed before finish(), so a request after a failure starts a new download
        // instead of joining the finished one.
        _inFlight.erase(trimmed);
        pending->finish();
    }
    // The shared_ptr keeps the record alive for each waiter after it has left _inFlight.
    Pending::Awaiter settled{pending.get()};
    co_await settled;
    // An empty path with no error text still counts as a failure.
    if (!pending->error.text().isEmpty() || pending->path.isEmpty()) throw ErrorException(pending->error);
    // A copy: the task's result takes its value by move, and other waiters still read the path.
    QString path = pending->path;
    co_return path;
}

QCoro::Task<QString> NetworkImageCache::download(QString url, QString target) {
    // The network manager is made on the first download and owned by the cache.
    if (!_network) _network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60000);
    QNetworkReply* reply = _network->get(request);
    // Stop at once when the server sends more than any picture or short video should be.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Only the received count is compared, so a server that announces no length is stopped as
        // well.
        if (received > kMaxDownloadBytes) reply->abort();
    });
    co_await reply;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError)
        fail(u"download-failed"_s, reply->errorString());
    // A status of 0 (no HTTP status given) is let through; any other status outside 200..299, such
    // as 304 or 404, fails.
    if (status != 0 && (status < 200 || status >= 300))
        fail(u"download-failed"_s, u"HTTP status %1"_s.arg(status));
    const QByteArray bytes = reply->readAll();
    // What the user looked at is theirs alone: the folders and files are the owner's only.
    constexpr auto kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!QDir().mkpath(_directory)) fail(u"cache-unwritable"_s, u"Cannot create "_s + _directory);
    QFile::setPermissions(_directory, kOwnerOnlyFolder);
    // Written whole, then renamed into place, so a half-written file is never taken for a download.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        fail(u"cache-unwritable"_s, u"Cannot write "_s + target);
    // The file gets the same owner-only rule as its folder: read and write for the owner alone.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    co_return target;
}

QCoro::Task<QImage> NetworkImageCache::image(QString source) {
    const QString key = source.trimmed();
    // The trimmed text is the key, the same one insert uses below.
    if (const QImage* hit = _memory.object(key)) co_return *hit;
    const QString path = co_await file(key);
    // Decoding runs on a worker thread; the coroutine resumes on its own thread once the image is
    // ready.
    QImage image = co_await QtConcurrent::run(decode, path);
    if (image.isNull()) fail(u"not-a-picture"_s, u"Cannot read a picture from "_s + key);
    // The cache owns the new copy. Its cost is its size in KiB, at least 1: a 2048×1536 picture at
    // 4 bytes a pixel is 12 MiB, cost 12288.
    _memory.insert(key, new QImage(image), int(qMax<qsizetype>(1, image.sizeInBytes() / 1024)));
    co_return image;
}

}  // namespace kit
