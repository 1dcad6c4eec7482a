// Pictures and other media fetched from the network, kept on this device: each http(s) address is
// downloaded once into a cache folder (concurrent requests for one address share the download), and
// decoded pictures stay in a bounded memory cache. Local paths and file:// addresses are read where
// they are. Used by the picture views and to fetch a video before it plays.
#pragma once

#include "kit/router/freed_memory.h"

#include <QCache>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QNetworkAccessManager;

namespace kit {

class NetworkImageCache : public QObject, public MemoryHolder {
    Q_OBJECT
public:
    // Decoded pictures are bounded to this size on their longer side.
    static constexpr int kMaxDecodedSide = 2048;
    static constexpr qint64 kMaxDownloadBytes = 256LL * 1024 * 1024;

    explicit NetworkImageCache(QObject* parent = nullptr);
    ~NetworkImageCache() override;

    static NetworkImageCache& instance();

    // The folder downloads are kept in (by default "vornix/network_media" in the user's cache folder).
    QString directory() const { return _directory; }
    void setDirectory(const QString& directory);
    // The memory budget for decoded pictures, in bytes.
    void setMemoryBudget(qint64 bytes);

    // A path on this device holding the source's bytes. Throws kit::ErrorException when the source
    // cannot be fetched (bad address, HTTP failure, too large, unreadable local file).
    QCoro::Task<QString> file(QString source);
    // The decoded picture (decoded off the UI thread). Throws kit::ErrorException when the bytes are
    // not a picture or cannot be fetched.
    QCoro::Task<QImage> image(QString source);
    // The decoded picture when it is already in memory, else a null image.
    QImage cachedImage(const QString& source) const;
    // The path a downloaded source is kept at (whether or not it has been downloaded yet).
    QString cachePathFor(const QString& source) const;

    void clearMemory();
    // Drops the decoded pictures that only this cache still holds (no view shows them any more): once
    // their pages have closed they are read again from the files if they are wanted.
    void dropUnused() override;
    // Downloads started since creation (a shared download counts once).
    int downloadsStarted() const { return _downloads; }

private:
    struct Pending;
    QCoro::Task<QString> download(QString url, QString target);

    QString _directory;
    QNetworkAccessManager* _network = nullptr;
    QCache<QString, QImage> _memory;
    std::map<QString, std::shared_ptr<Pending>> _inFlight;
    int _downloads = 0;
};

// True for a text that names a network address this cache downloads (http or https).
bool isNetworkAddress(const QString& source);

}  // namespace kit
