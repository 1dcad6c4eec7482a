// Pictures decoded at the size they are shown at. A card 140 wide needs no picture of 2,048 pixels:
// decoding that whole and shrinking it while painting costs the UI thread a frame or more per card.
// Here the bytes come through NetworkImageCache::file (one download per address, shared with every
// other user of that cache), the reader scales while it decodes on a worker thread, and each
// (address, size, fit) is kept apart in a bounded memory cache of its own, so two sizes of one
// picture never stand in for each other and the whole-size pictures of the other cache stay as
// they are.
#pragma once

#include "kit/router/freed_memory.h"

#include <QCache>
#include <QCoroTask>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace kit {

class NetworkImageCache;

class SizedImageCache : public QObject, public MemoryHolder {
    Q_OBJECT
public:
    // Reads the file at path and gives the picture for a box of the given device pixels: inside it
    // (Qt::KeepAspectRatio) or covering it (Qt::KeepAspectRatioByExpanding). Runs on a worker thread.
    using Decoder = std::function<QImage(const QString& path, QSize box, Qt::AspectRatioMode mode)>;

    explicit SizedImageCache(NetworkImageCache& files, QObject* parent = nullptr);
    ~SizedImageCache() override;

    // Over NetworkImageCache::instance().
    static SizedImageCache& instance();

    // The picture for a box of `box` device pixels, never larger than the picture itself (a vector
    // picture is drawn at the box's size). Throws kit::ErrorException when the source cannot be
    // fetched or is not a picture; an empty box is an error too ("invalid-size").
    QCoro::Task<QImage> image(QString source, QSize box, Qt::AspectRatioMode mode);
    // The picture when it is already in memory at that size and fit, else a null image.
    QImage cachedImage(const QString& source, QSize box, Qt::AspectRatioMode mode) const;

    // The memory budget for decoded pictures, in bytes.
    void setMemoryBudget(qint64 bytes);
    void clearMemory();
    // Drops the decoded pictures that only this cache still holds (no view shows them any more): once
    // their pages have closed they are read again from the files if they are wanted.
    void dropUnused() override;
    // Replaces how a file is decoded (tests watch where and how often it runs); empty restores the reader.
    void setDecoder(Decoder decoder);

    // The decode used unless replaced: the reader scales while it reads, and follows the file's
    // orientation.
    static QImage decodeAtSize(const QString& path, QSize box, Qt::AspectRatioMode mode);

private:
    static QString keyFor(const QString& source, QSize box, Qt::AspectRatioMode mode);

    NetworkImageCache& _files;
    Decoder _decoder;
    QCache<QString, QImage> _memory;
    // Decodes under way by key: a second view of the same picture at the same size waits for the first.
    std::map<QString, std::shared_ptr<QFuture<QImage>>> _decoding;
};

}  // namespace kit
