/*
 * Serves the Photos channel on the host by writing into an album folder under the user's Pictures
 * location. A save call first resolves and creates the album folder on the calling thread. It then
 * hands the actual write to a worker through QtConcurrent, and answerWhenDone answers the call
 * once the Outcome arrives. An Outcome carries either a path or an error code with a message, so
 * workers never touch the method result. Files are created through createUniqueFile, and a failed
 * write removes the half-written file.
 */
#include "plugins/photos/host/photos_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/photos/protocol.h"
#include "plugins/support/safe_file_name.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace plugins::photos {

namespace {

Q_LOGGING_CATEGORY(lcPhotos, "vornix.photos")

struct Outcome {
    // An empty code means success; answerWhenDone checks the code, not the path.
    QString path;  // set on success
    QString code;
    QString message;
};

Outcome failure(QLatin1String code, QString message) { return {QString(), QString(code), std::move(message)}; }

// The album folder, created when missing. Empty with `error` set when there is no Pictures folder.
QString albumFolder(const QString& album, Outcome* error) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) {
        *error = failure(kNoPicturesFolder, u"There is no Pictures folder for this user"_s);
        return {};
    }
    // The album name goes through safeFileName, with the application's own album as its fallback.
    const QString folder = QDir(pictures).absoluteFilePath(support::safeFileName(album, QString(kAlbum)));
    // mkpath also succeeds when the folder already exists, so repeated saves reuse it.
    if (!QDir().mkpath(folder)) {
        *error = failure(kIoError, u"Could not create the album folder "_s + folder);
        return {};
    }
    return folder;
}

// Runs on a worker: a large picture must not hold up the event loop.
Outcome writeImage(const QByteArray& bytes, const QString& folder, QString name) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // canRead only probes the header; the bytes are written unchanged and never re-encoded.
    if (bytes.isEmpty() || !reader.canRead()) return failure(kInvalidImage, u"The data is not a picture"_s);
    name = support::safeFileName(name, u"image"_s);
    // When the name lacks an extension, one comes from the detected format: "photo" with PNG bytes
    // becomes "photo.png", and JPEG gets ".jpg" rather than ".jpeg".
    if (QFileInfo(name).suffix().isEmpty()) {
        const QString format = QString::fromLatin1(reader.format()).toLower();
        name += u'.' + (format == u"jpeg" ? u"jpg"_s : format);
    }
    QString error;
    auto file = support::createUniqueFile(QDir(folder), name, &error);
    if (!file) return failure(kIoError, error);
    // A short write or failed flush deletes the new file, so no broken picture stays in the album.
    if (file->write(bytes) != bytes.size() || !file->flush()) {
        const QString message = u"Could not write "_s + file->fileName() + u": "_s + file->errorString();
        file->remove();
        return failure(kIoError, message);
    }
    return {file->fileName(), {}, {}};
}

Outcome copyVideo(const QString& source, const QString& folder, const QString& name) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return failure(kIoError, u"Could not read "_s + source + u": "_s + in.errorString());
    QString error;
    auto out = support::createUniqueFile(QDir(folder), support::safeFileName(name, u"video"_s), &error);
    if (!out) return failure(kIoError, error);
    QByteArray chunk;
    // Copies in 1 MiB pieces so a large video is never held whole in memory; a short write stops
    // the loop and the checks below report it.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out->write(chunk) != chunk.size()) break;
    }
    if (in.error() != QFileDevice::NoError || out->error() != QFileDevice::NoError || !out->flush()) {
        const QString message = u"Could not copy "_s + source + u": "_s + out->errorString();
        out->remove();
        return failure(kIoError, message);
    }
    return {out->fileName(), {}, {}};
}

QCoro::Task<> answerWhenDone(QFuture<Outcome> work, engine::MethodResult result, QString what) {
    const Outcome outcome = co_await work;
    if (outcome.code.isEmpty()) {
        qCDebug(lcPhotos).noquote() << "Photos: saved" << what << "to" << outcome.path;
        result.success(outcome.path);
    } else {
        qCWarning(lcPhotos).noquote() << "Photos: could not save" << what << '-' << outcome.message;
        result.error(outcome.code, outcome.message);
    }
}

// Both access methods answer with this: whether the application's own album can be created and is
// writable. Any error detail is dropped.
bool albumWritable() {
    Outcome error;
    const QString folder = albumFolder(QString(kAlbum), &error);
    return !folder.isEmpty() && QFileInfo(folder).isWritable();
}

void handle(const engine::MethodCall& call, const engine::MethodResult& result) {
    const QVariantMap args = call.arguments.toMap();
    if (call.method == kCheckAccess || call.method == kRequestAccess) {
        result.success(albumWritable());
        return;
    }
    if (call.method != kSaveImage && call.method != kSaveVideo) {
        result.notImplemented();
        return;
    }
    Outcome error;
    // The folder is resolved on this thread; only the write goes to a worker.
    const QString folder = albumFolder(args.value(kAlbumArg).toString(), &error);
    if (folder.isEmpty()) {
        result.error(error.code, error.message);
        return;
    }
    const QString name = args.value(kNameArg).toString();
    if (call.method == kSaveImage) {
        const QVariant bytes = args.value(kBytesArg);
        if (bytes.metaType().id() != QMetaType::QByteArray) {
            result.error(kInvalidArgument, u"saveImage needs the picture as bytes"_s);
            return;
        }
        answerWhenDone(QtConcurrent::run(writeImage, bytes.toByteArray(), folder, name), result, u"picture"_s);
        return;
    }
    const QString source = args.value(kPathArg).toString();
    // A missing path and a path to a folder both answer not-found.
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        result.error(kNotFound, u"No video file at "_s + source);
        return;
    }
    // Without a name, the copy keeps the source file's name, e.g. clip.mp4.
    const QString target = name.isEmpty() ? QFileInfo(source).fileName() : name;
    answerWhenDone(QtConcurrent::run(copyVideo, source, folder, target), result, u"video"_s);
}

}  // namespace

void PhotosPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // The plain function serves as the handler, since it needs no captured state.
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel)).setMethodCallHandler(handle);
}

}  // namespace plugins::photos
