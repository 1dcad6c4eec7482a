/*
 * Decodes pictures at the size they are shown at and keeps each by address, box and fit. A request
 * first looks in the memory cache, then joins a decode already under way for the same key, and
 * otherwise fetches the file through NetworkImageCache and runs the decoder on a worker thread.
 * Waiters share one future through _decoding. The first waiter to resume removes that entry and
 * files a non-null result in _memory. Costs are counted in KiB so that QCache's int budget can
 * reach many MiB.
 */
#include "kit/widgets/sized_image_cache.h"

#include "kit/async/error.h"
#include "kit/widgets/network_image_cache.h"

#include <QApplication>
#include <QCoroFuture>
#include <QImageReader>
#include <QtConcurrent>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// Raised as the kit error type, so callers awaiting image() get a code and a message.
[[noreturn]] void fail(const QString& code, const QString& message) {
    throw ErrorException(Error{code, message});
}

}  // namespace

// decodeAtSize is the decoder until setDecoder replaces it.
SizedImageCache::SizedImageCache(NetworkImageCache& files, QObject* parent)
    : QObject(parent), _files(files), _decoder(&SizedImageCache::decodeAtSize) {
    // 32 × 1024 KiB is a 32 MiB budget.
    _memory.setMaxCost(32 * 1024);  // in KiB: a few hundred cards
}

SizedImageCache::~SizedImageCache() = default;

SizedImageCache& SizedImageCache::instance() {
    // Built once, on the first call, and parented to the application object, which deletes it with
    // the application.
    static SizedImageCache* cache = new SizedImageCache(NetworkImageCache::instance(), qApp);
    return *cache;
}

// Bytes become KiB, never below 1: 500 bytes gives 1, and 64 MiB gives 65536.
void SizedImageCache::setMemoryBudget(qint64 bytes) { _memory.setMaxCost(int(qMax<qint64>(1, bytes / 1024))); }

void SizedImageCache::clearMemory() { _memory.clear(); }

// keys() returns a copy, so removing entries inside the loop is allowed.
void SizedImageCache::dropUnused() {
    for (const QString& key : _memory.keys()) {
        const QImage* image = _memory.object(key);
        // A view showing the picture shares its pixels with the cache: keep those.
        if (image && image->isDetached()) _memory.remove(key);
    }
}

void SizedImageCache::setDecoder(Decoder decoder) {
    _decoder = decoder ? std::move(decoder) : Decoder(&SizedImageCache::decodeAtSize);
}

// The source is trimmed, so variants that differ only in surrounding spaces share one entry. For
// example, 140×90 with Qt::KeepAspectRatio (1) and " a.png " gives "140x90/1 a.png".
QString SizedImageCache::keyFor(const QString& source, QSize box, Qt::AspectRatioMode mode) {
    return u"%1x%2/%3 "_s.arg(box.width()).arg(box.height()).arg(int(mode)) + source.trimmed();
}

QImage SizedImageCache::cachedImage(const QString& source, QSize box, Qt::AspectRatioMode mode) const {
    if (const QImage* image = _memory.object(keyFor(source, box, mode))) return *image;
    return {};
}

QImage SizedImageCache::decodeAtSize(const QString& path, QSize box, Qt::AspectRatioMode mode) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // The reader scales the picture as stored, before turning it upright.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) box.transpose();
    // When the reader cannot tell the stored size, or the box is empty, the file is read at its
    // stored size.
    if (stored.isValid() && !box.isEmpty()) {
        // For a 2048×1536 file in a 140×140 box, KeepAspectRatio gives 140×105 and
        // KeepAspectRatioByExpanding gives 186×140.
        QSize target = stored.scaled(box, mode);
        const int side = NetworkImageCache::kMaxDecodedSide;
        // The longer side is capped at kMaxDecodedSide and the ratio is kept.
        if (target.width() > side || target.height() > side) target = target.scaled(side, side, Qt::KeepAspectRatio);
        const bool vector = reader.format() == "svg" || reader.format() == "svgz";
        // A raster picture is never made larger than it is: that adds bytes, not detail.
        if (vector || target.width() < stored.width() || target.height() < stored.height())
            reader.setScaledSize(target.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    // Every decoded picture leaves in one pixel format, premultiplied ARGB32.
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

QCoro::Task<QImage> SizedImageCache::image(QString source, QSize box, Qt::AspectRatioMode mode) {
    const QString trimmed = source.trimmed();
    // An empty box is rejected before any lookup or download.
    if (box.isEmpty()) fail(u"invalid-size"_s, u"No size to decode a picture at"_s);
    const QString key = keyFor(trimmed, box, mode);
    if (const QImage* hit = _memory.object(key)) co_return *hit;

    std::shared_ptr<QFuture<QImage>> decoding;
    // The same key is already decoding, so this request waits on that future instead of starting
    // another.
    if (auto it = _decoding.find(key); it != _decoding.end()) {
        decoding = it->second;
    } else {
        // If the fetch throws, nothing has been added to _decoding yet.
        const QString path = co_await _files.file(trimmed);
        // Another view may have started (or finished) the same decode while the file was fetched.
        if (const QImage* hit = _memory.object(key)) co_return *hit;
        if (auto again = _decoding.find(key); again != _decoding.end()) {
            decoding = again->second;
        } else {
            // The current decoder is passed to the worker when the decode starts.
            decoding = std::make_shared<QFuture<QImage>>(QtConcurrent::run(_decoder, path, box, mode));
            _decoding.emplace(key, decoding);
        }
    }
    QFuture<QImage> future = *decoding;
    QImage image = co_await future;
    // The first waiter to resume files the result; later ones find it filed.
    if (auto it = _decoding.find(key); it != _decoding.end() && it->second == decoding) {
        // The entry is erased only if it still holds this decode, so a different decode filed
        // under the key is left in place.
        _decoding.erase(it);
        // Null results are not cached, so a later request tries again. The cost is in KiB: 140×105
        // pixels at 4 bytes each is 58800 bytes, or 57 KiB.
        if (!image.isNull()) _memory.insert(key, new QImage(image), int(qMax<qsizetype>(1, image.sizeInBytes() / 1024)));
    }
    // Every waiter throws on a null result, including those that did not file it.
    if (image.isNull()) fail(u"not-a-picture"_s, u"Cannot read a picture from "_s + trimmed);
    co_return image;
}

}  // namespace kit
