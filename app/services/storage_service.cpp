/*
 * Moves files between the device and the outside. Uploads go through the storage plugin with a
 * content type guessed from the local file, and deleteFolder walks a storage folder depth-first.
 * saveImage and saveVideo fetch an http or https address and try the Photos album. When the album
 * fails, they write into a new file in the Downloads or documents folder; videos are streamed into
 * a private temporary folder first. A download address prefix learnt from storage decides which
 * addresses count as this storage's own.
 */
#include "services/storage_service.h"

#include "app/services/service_unavailable.h"
#include "kit/async/error.h"
#include "plugins/photos/client/photos.h"
#include "utils/safe_file_names.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QMimeDatabase>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStorage, "vornix.storage")

namespace {

using plugins::photos::Photos;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QNetworkAccessManager& network() {
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    return *manager;
}

// Only web addresses are fetched: a message could otherwise name a local file to be copied out.
QUrl checkedWebUrl(const QString& url) {
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    // Rejects file: and every other scheme, as well as malformed text; the thrown message carries
    // the address.
    if (!u.isValid() || (scheme != u"http"_s && scheme != u"https"_s))
        throw std::runtime_error("Not a web address: " + url.toStdString());
    return u;
}

QCoro::Task<QByteArray> download(QString url) {
    QNetworkRequest request(checkedWebUrl(url));
    // Redirects are followed, except one from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(co_await network().get(request));
    // The unique_ptr owns the reply and frees it on every exit; a network error becomes a
    // runtime_error with the reply's error text.
    if (reply->error() != QNetworkReply::NoError) throw std::runtime_error(reply->errorString().toStdString());
    co_return reply->readAll();
}

// Streams the body into file as it arrives, so a long video is never held in memory whole.
QCoro::Task<> downloadTo(QString url, QFile* file) {
    QNetworkRequest request(checkedWebUrl(url));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network().get(request));
    QString writeError;
    // Each chunk is written as it arrives. After the first write failure, later chunks are still
    // read but no longer written, so that failure is the one reported.
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), [&] {
        const QByteArray chunk = reply->readAll();
        if (writeError.isEmpty() && file->write(chunk) != chunk.size()) writeError = file->errorString();
    });
    co_await qCoro(reply.get()).waitForFinished();
    const QByteArray rest = reply->readAll();
    if (writeError.isEmpty() && file->write(rest) != rest.size()) writeError = file->errorString();
    // A network error is reported ahead of a write error, and a flush failure comes last.
    if (reply->error() != QNetworkReply::NoError) throw std::runtime_error(reply->errorString().toStdString());
    if (!writeError.isEmpty()) throw std::runtime_error(writeError.toStdString());
    if (!file->flush()) throw std::runtime_error(file->errorString().toStdString());
}

// The Downloads folder, or the documents folder when there is none.
QDir fallbackFolder() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The Downloads folder must already exist; the documents folder is created when it is missing.
    if (!downloads.isEmpty() && QDir(downloads).exists()) return QDir(downloads);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QDir().mkpath(documents)) throw std::runtime_error("No Downloads or documents folder");
    return QDir(documents);
}

std::unique_ptr<QFile> newFileIn(const QDir& dir, const QString& name) {
    QString error;
    auto file = createNewFile(dir, name, &error);
    // A null file means the name could not be created in dir; the error text set by createNewFile
    // becomes the exception.
    if (!file) throw std::runtime_error(error.toStdString());
    return file;
}

std::unique_ptr<QTemporaryDir> privateTemporaryFolder(const QString& prefix) {
    const QDir root(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    // QTemporaryDir replaces XXXXXX with random characters and removes the folder, with its
    // contents, when the object is destroyed.
    auto folder = std::make_unique<QTemporaryDir>(root.filePath(prefix + u"XXXXXX"_s));
    if (!folder->isValid()) throw std::runtime_error(folder->errorString().toStdString());
    if (!QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error("Could not make the temporary folder private");
    return folder;
}

// The check is case-sensitive: "cat.JPG" with kept {".png", ".jpg"} becomes "cat.JPG.png".
QString withExtension(const QString& name, std::initializer_list<const char16_t*> kept, const QString& added) {
    for (const char16_t* ext : kept)
        if (name.endsWith(QString::fromUtf16(ext))) return name;
    return name + added;
}

// Stored with the type of what it holds, so the download is served as that (a PNG as image/png).
plugins::storage::SettableMetadata metadataFor(const QString& localFile) {
    plugins::storage::SettableMetadata metadata;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(localFile);
    // An unrecognised file maps to the default type, and then contentType stays unset.
    if (type.isValid() && !type.isDefault()) metadata.contentType = type.name();
    return metadata;
}

}  // namespace

QDir StorageService::downloadsFolder() { return fallbackFolder(); }

plugins::storage::FirebaseStorage StorageService::storage() { return plugins::storage::FirebaseStorage::instance(); }

namespace {
QString& downloadUrlPrefix() {
    // Empty until learnDownloadUrlPrefix succeeds, so isOwnDownloadUrl answers false before then.
    static QString prefix;
    return prefix;
}
}  // namespace

QCoro::Task<> StorageService::learnDownloadUrlPrefix() {
    try {
        const QString prefix = co_await storage().downloadURLPrefix();
        // Only a prefix that names a bucket's objects: a shorter one would let other addresses pass.
        if (prefix.contains(u"/v0/b/"_s) && prefix.endsWith(u"/o/"_s)) downloadUrlPrefix() = prefix;
    } catch (...) {
        // On failure the prefix keeps its previous value, so while it is still empty every address
        // fails isOwnDownloadUrl.
        qCWarning(lcStorage).noquote() << "Storage: could not learn the download address: " + kit::Error::current().text();
    }
}

bool StorageService::isOwnDownloadUrl(const QString& url) {
    const QString& prefix = downloadUrlPrefix();
    // The address must be longer than the prefix, so the bare prefix, which names no object, does
    // not count.
    return !prefix.isEmpty() && url.startsWith(prefix) && url.size() > prefix.size();
}

std::shared_ptr<plugins::storage::UploadTask> StorageService::uploadFileTask(QString localFile, QString path) {
    // Fails with "unavailable" before any storage reference is built when the host channel is
    // missing.
    requireHost("cloud storage is not connected");
    const plugins::storage::SettableMetadata metadata = metadataFor(localFile);
    return storage().ref(path).putFile(localFile, metadata);
}

QCoro::Task<> StorageService::deleteFolder(QString path) {
    const plugins::storage::Reference folder = storage().ref(path);
    const plugins::storage::ListResult listed = co_await folder.listAll();
    // Sub-folders are emptied first, one at a time, then this folder's own objects; each deletion
    // is awaited before the next.
    for (const auto& sub : listed.prefixes) {
        const QString subPath = sub.fullPath();   // named: no temporary lives across the wait
        co_await deleteFolder(subPath);
    }
    for (const auto& object : listed.items) co_await object.deleteObject();
}

QCoro::Task<QString> StorageService::uploadFile(QString localFile, QString path) {
    requireHost("cloud storage is not connected");
    const plugins::storage::Reference object = storage().ref(path);
    const plugins::storage::SettableMetadata metadata = metadataFor(localFile);
    const std::shared_ptr<plugins::storage::UploadTask> task = object.putFile(localFile, metadata);
    // The download address is asked for only after the upload has completed; an upload failure
    // throws out of here.
    co_await task->result();
    co_return co_await object.getDownloadURL();
}

QCoro::Task<> StorageService::saveImage(QString fileName, QString url) {
    const QByteArray bytes = co_await download(url);
    if (bytes.isEmpty()) throw std::runtime_error("Failed to download image data");
    const QString name = sanitizedFileName(withExtension(fileName, {u".png", u".jpg"}, u".png"_s), u"image.png"_s);
    // The permission answer is not used; the album attempt below decides what happens.
    co_await checkAndRequestPermissions();
    QString albumError;
    // Only std::exception failures from the album fall back to the folder; any other error
    // propagates.
    try {
        co_await Photos::saveImage(bytes, name);
        co_return;
    } catch (const std::exception& e) {
        albumError = errorText(e);
    }
    qCDebug(lcStorage).noquote() << u"StorageService.saveImage: "_s + albumError;
    auto file = newFileIn(fallbackFolder(), name);
    // A short write or a failed flush deletes the partial file before throwing.
    if (file->write(bytes) != bytes.size() || !file->flush()) {
        const QString error = file->errorString();
        file->remove();
        throw std::runtime_error(error.toStdString());
    }
}

QCoro::Task<> StorageService::saveVideo(QString fileName, QString url) {
    const QString name = sanitizedFileName(withExtension(fileName, {u".mp4"}, u".mp4"_s), u"video.mp4"_s);
    // The download goes into a folder of our own with a random name that only the owner can enter: in
    // the shared temporary folder a predictable name could be taken, or read, by another user. The
    // folder and the copy in it are removed however this ends.
    const auto folder = privateTemporaryFolder(u"vornix-video-"_s);
    // The downloaded copy lives inside the private folder, and both are removed when folder is
    // destroyed at the end of this coroutine, on success and on failure.
    auto temp = newFileIn(QDir(folder->path()), name);
    const QString tempPath = temp->fileName();
    QFile* const download = temp.get();
    co_await downloadTo(url, download);
    temp->close();
    co_await checkAndRequestPermissions();
    QString albumError;
    try {
        co_await Photos::saveVideo(tempPath, name);
        co_return;
    } catch (const std::exception& e) {
        albumError = errorText(e);
    }
    qCDebug(lcStorage).noquote() << u"StorageService.saveVideo: "_s + albumError;
    auto target = newFileIn(fallbackFolder(), name);
    QFile source(tempPath);
    if (!source.open(QIODevice::ReadOnly)) throw std::runtime_error(source.errorString().toStdString());
    // Copied in 1 MiB chunks so a long video is never held in memory whole; a short write removes
    // the partial target.
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (target->write(chunk) != chunk.size()) {
            const QString error = target->errorString();
            target->remove();
            throw std::runtime_error(error.toStdString());
        }
    }
}

QCoro::Task<bool> StorageService::checkAndRequestPermissions() {
    try {
        // When access is already granted, no request is made; otherwise the request's answer is
        // returned.
        if (co_await Photos::checkAccess()) co_return true;
        co_return co_await Photos::requestAccess();
    } catch (const std::exception& e) {
        qCDebug(lcStorage).noquote() << u"StorageService.checkAndRequestPermissions error: "_s + errorText(e);
    }
    // Reached only when checking or asking threw.
    co_return true;
}
