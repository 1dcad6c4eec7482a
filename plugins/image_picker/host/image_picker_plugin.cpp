/*
 * Serves the picture picker channel on the host. A call is first validated into a bound, then the
 * pictures come from a file dialog or a live camera window. The chosen paths go to a worker that
 * scales or re-encodes them, and finish sends the single answer: every resulting path, or the
 * first read or write error. A cancel answers null without reaching the worker.
 */
#include "plugins/image_picker/host/image_picker_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/image_picker/protocol.h"
#include "plugins/support/dialog_parent.h"
#include "plugins/support/file_dialog.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoroFuture>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QDateTime>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace plugins::image_picker {

namespace {

Q_LOGGING_CATEGORY(lcImagePicker, "vornix.image_picker")

struct Bound {
    int maxWidth = 0;  // 0: none
    int maxHeight = 0;
    int quality = -1;  // -1: the encoder's default
};

// The worker's result: paths in the order chosen, cut short at the first error; when error is set,
// finish ignores paths.
struct Picked {
    QStringList paths;
    QString error;  // set when a picture could not be read or written
};

// An absent key keeps the default; a present one must be an integer in range. Keys are checked as
// width, height, quality, and the first bad one sets error and yields nullopt; e.g. maxWidth 0
// gives "maxWidth must be a whole number from 1 to 65535".
std::optional<Bound> boundFrom(const QVariantMap& args, QString* error) {
    Bound bound;
    const auto read = [&](QLatin1String key, int low, int high, int* out) {
        if (!args.contains(key)) return true;
        bool ok = false;
        // Read as 64-bit so an out-of-range value is rejected before the int cast rather than
        // wrapped by it.
        const qint64 v = args.value(key).toLongLong(&ok);
        if (!ok || v < low || v > high) {
            *error = QString(key) + u" must be a whole number from "_s + QString::number(low) + u" to "_s +
                     QString::number(high);
            return false;
        }
        *out = int(v);
        return true;
    };
    if (!read(kMaxWidthArg, 1, 65535, &bound.maxWidth) || !read(kMaxHeightArg, 1, 65535, &bound.maxHeight) ||
        !read(kQualityArg, 0, 100, &bound.quality))
        return std::nullopt;
    return bound;
}

// Keeps the preferred extensions, in their order, that the installed image readers can decode, and
// turns them into the dialog's name filter.
QString pictureFilter() {
    static const QStringList preferred{u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"webp"_s, u"bmp"_s, u"tif"_s, u"tiff"_s};
    QStringList readable;
    const QList<QByteArray> supported = QImageReader::supportedImageFormats();
    for (const QString& ext : preferred)
        if (supported.contains(ext.toLatin1())) readable << ext;
    return support::nameFilter(u"Pictures"_s, readable);
}

// The size that fits `size` into the bound, keeping its aspect ratio; `size` itself when it fits.
// The limiting side gets exactly its bound; the other is rounded.
QSize boundedSize(QSize size, const Bound& bound) {
    // Each factor is the shrink that side needs, or 1 when that side has no bound or already fits.
    const double wf = bound.maxWidth > 0 && size.width() > bound.maxWidth ? double(bound.maxWidth) / size.width() : 1.0;
    const double hf =
        bound.maxHeight > 0 && size.height() > bound.maxHeight ? double(bound.maxHeight) / size.height() : 1.0;
    if (wf >= 1.0 && hf >= 1.0) return size;
    // The smaller factor wins. E.g. 4000x3000 into 1000x1000 gives wf 0.25 and hf 0.333, so
    // 1000x750; 3000x4000 gives 750x1000. The other side is kept at least 1 pixel.
    if (wf <= hf) return {bound.maxWidth, std::max(1, qRound(size.height() * wf))};
    return {std::max(1, qRound(size.width() * hf)), bound.maxHeight};
}

// Runs on a worker: decoding and scaling a large photo takes a while.
Picked applyBound(const QStringList& paths, const Bound& bound) {
    Picked picked;
    for (const QString& path : paths) {
        QImageReader reader(path);
        // Applied before measuring, so the bound acts on the upright picture.
        reader.setAutoTransform(true);  // the camera's orientation, as viewers show it
        QImage image = reader.read();
        if (image.isNull()) {
            picked.error = u"Could not read the picture "_s + path + u": "_s + reader.errorString();
            return picked;
        }
        const QSize target = boundedSize(image.size(), bound);
        // Within the bound and with no quality asked: the user's own file is returned untouched.
        if (target == image.size() && bound.quality < 0) {
            picked.paths << path;
            continue;
        }
        if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A folder of its own per picture, so the copy keeps the user's file name.
        QTemporaryDir folder(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                 .filePath(u"vornix-picked-XXXXXX"_s));
        // The folder must outlive this scope, since its path is handed back to the caller.
        folder.setAutoRemove(false);
        QFileInfo info(path);
        QByteArray format = reader.format();
        QString name = info.fileName();
        // Keeps the decoded format when a writer exists for it; otherwise writes PNG under the
        // complete base name, e.g. a.b.xyz becomes a.b.png.
        if (!QImageWriter::supportedImageFormats().contains(format)) {
            format = "png";
            name = info.completeBaseName() + u".png"_s;
        }
        QImageWriter writer(folder.filePath(name), format);
        writer.setQuality(bound.quality);
        // Any write failure ends the loop; files already written stay in their folders.
        if (!folder.isValid() || !writer.write(image)) {
            picked.error = u"Could not write the scaled picture: "_s + writer.errorString();
            return picked;
        }
        picked.paths << writer.fileName();
    }
    return picked;
}

QCoro::Task<> finish(QStringList chosen, Bound bound, bool single, engine::MethodResult result) {
    // Decoding and scaling run on the thread pool; the coroutine resumes with their result.
    const Picked picked = co_await QtConcurrent::run(applyBound, chosen, bound);
    if (!picked.error.isEmpty()) {
        qCWarning(lcImagePicker).noquote() << "ImagePicker:" << picked.error;
        result.error(kInvalidImage, picked.error);
    } else if (single) {
        // A single pick answers its one path as a string, not a list.
        result.success(picked.paths.value(0));
    } else {
        result.success(picked.paths);
    }
}

// The camera's window: its picture live, "Take photo" and "Cancel". The taken picture is written to
// a folder of its own in the temporary folder and handed to done; a cancel or a failure hands over
// an empty path (with the failure's text).
void takePhoto(QWidget* parent, const QCameraDevice& device, std::function<void(QString, QString)> done) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Take a photo"_s);
    dialog->resize(640, 520);
    auto* column = new QVBoxLayout(dialog);
    auto* view = new QVideoWidget(dialog);
    column->addWidget(view, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(u"Cancel"_s, dialog);
    auto* take = new QPushButton(u"Take photo"_s, dialog);
    take->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(take);
    column->addLayout(row);
    auto* camera = new QCamera(device, dialog);
    auto* capture = new QImageCapture(dialog);
    auto* session = new QMediaCaptureSession(dialog);
    session->setCamera(camera);
    session->setImageCapture(capture);
    session->setVideoOutput(view);
    // The answer goes once, whichever way the window ends.
    auto answer = std::make_shared<std::function<void(QString, QString)>>(std::move(done));
    // Moves the callback out before calling it, so a later signal, such as finished after accept,
    // finds it empty and does nothing.
    auto finish = [answer](const QString& path, const QString& error) {
        if (!*answer) return;
        auto once = std::move(*answer);
        *answer = nullptr;
        once(path, error);
    };
    QObject::connect(take, &QPushButton::clicked, capture, [capture, take] {
        // Disabled so a second click cannot start another capture.
        take->setEnabled(false);
        capture->capture();
    });
    QObject::connect(capture, &QImageCapture::imageCaptured, dialog, [dialog, finish](int, const QImage& image) {
        QTemporaryDir folder(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                 .filePath(u"vornix-camera-XXXXXX"_s));
        folder.setAutoRemove(false);
        const QString path = folder.filePath(u"camera_%1.jpg"_s.arg(QDateTime::currentMSecsSinceEpoch()));
        // The answer is sent before accept, so the finished signal that follows does nothing. The
        // file name carries the capture time in milliseconds, and the photo is saved as JPEG at
        // quality 92.
        if (!folder.isValid() || !image.save(path, "JPG", 92)) finish({}, u"Could not write the photo"_s);
        else finish(path, {});
        dialog->accept();
    });
    QObject::connect(capture, &QImageCapture::errorOccurred, dialog,
                     [dialog, finish](int, QImageCapture::Error, const QString& text) {
                         // The error text is reported first, so the later finished signal cannot
                         // turn it into a cancel.
                         finish({}, text);
                         dialog->reject();
                     });
    QObject::connect(camera, &QCamera::errorOccurred, dialog, [dialog, finish](QCamera::Error, const QString& text) {
        finish({}, text);
        dialog->reject();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Any other end of the window, Cancel or closing it, answers an empty path with no error,
    // which handle treats as a cancel.
    QObject::connect(dialog, &QDialog::finished, dialog, [finish] { finish({}, {}); });
    camera->start();
    // open() shows the window modally and returns at once; the outcome arrives only through done.
    dialog->open();
}

void handle(engine::PluginRegistrar* registrar, const engine::MethodCall& call, const engine::MethodResult& result) {
    if (call.method == kHasCamera) {
        result.success(!QMediaDevices::videoInputs().isEmpty());
        return;
    }
    // Only pickImage and pickMultiImage reach the bound check; any other method is not
    // implemented.
    const bool single = call.method == kPickImage;
    if (!single && call.method != kPickMultiImage) {
        result.notImplemented();
        return;
    }
    const QVariantMap args = call.arguments.toMap();
    QString error;
    // Arguments are checked before any window opens, so a bad call fails without user interaction.
    const auto bound = boundFrom(args, &error);
    if (!bound) {
        result.error(kInvalidArgument, error);
        return;
    }
    // The camera serves only pickImage with source camera. Every other source, or none, opens the
    // file dialog, and pickMultiImage ignores source.
    if (single && args.value(kSourceArg).toString() == kCamera) {
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.isEmpty()) {
            result.error(kCameraUnavailable, u"Taking a photo with a camera is not available on this device"_s);
            return;
        }
        // The system default camera, or the first one listed when there is no default.
        const QCameraDevice device = QMediaDevices::defaultVideoInput().isNull() ? cameras.first()
                                                                                 : QMediaDevices::defaultVideoInput();
        // The bound is copied into the callback, which runs after the window ends.
        takePhoto(support::dialogParent(registrar), device, [result, bound = *bound](QString path, QString failure) {
            if (!failure.isEmpty()) {
                qCWarning(lcImagePicker).noquote() << "ImagePicker: camera:" << failure;
                result.error(kCameraUnavailable, failure);
            } else if (path.isEmpty()) {
                result.success();  // cancelled
            } else {
                // A taken photo goes through the same bounding as a chosen file.
                finish(QStringList{path}, bound, true, result);
            }
        });
        return;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Starts in the Pictures folder when it exists, else in the home folder.
    QFileDialog* dialog = support::makeFileDialog(support::dialogParent(registrar),
                                                  single ? u"Choose a picture"_s : u"Choose pictures"_s,
                                                  QDir(pictures).exists() ? pictures : QDir::homePath());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(single ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);
    dialog->setNameFilter(pictureFilter());
    support::showFileDialog(dialog, [result, bound = *bound, single](const QStringList& paths) {
        // No paths means the dialog was dismissed; both pick methods then answer null.
        if (paths.isEmpty()) {
            result.success();  // cancelled
            return;
        }
        finish(paths, bound, single, result);
    });
}

}  // namespace

void ImagePickerPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // A guarded pointer, so a call after the registrar is destroyed passes null to handle rather
    // than a dangling pointer.
    QPointer<engine::PluginRegistrar> owner = registrar;
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([owner](const engine::MethodCall& call, const engine::MethodResult& result) {
            handle(owner.data(), call, result);
        });
}

}  // namespace plugins::image_picker
