/*
 * Host side of the clipboard protocol. Registration attaches one handler to the clipboard channel,
 * and that handler dispatches each call by method name against the system clipboard. Pictures read
 * from the clipboard are re-encoded as PNG. Incoming picture bytes are decoded by their content,
 * so any format QImage reads is accepted. A failed argument check replies with a protocol error
 * code and returns before the clipboard is touched; unknown methods get notImplemented.
 */
#include "plugins/clipboard/host/clipboard_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/clipboard/protocol.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace plugins::clipboard {

namespace {

QByteArray toPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns a null QImage when there is no MIME data or no image, so callers test isNull() for
// absence.
QImage clipboardImage() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasImage()) return {};
    return qvariant_cast<QImage>(mime->imageData());
}

void handle(const engine::MethodCall& call, const engine::MethodResult& result) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QVariantMap args = call.arguments.toMap();
    if (call.method == kGetText) {
        const QMimeData* mime = clipboard->mimeData();
        result.success(mime && mime->hasText() ? QVariant(mime->text()) : QVariant());
    } else if (call.method == kSetText) {
        const QVariant text = args.value(kTextArg);
        // A missing key gives an invalid QVariant, which fails this check and is reported instead
        // of being written as text.
        if (text.metaType().id() != QMetaType::QString) {
            result.error(kInvalidArgument, u"setText needs a text"_s);
            return;
        }
        clipboard->setText(text.toString());
        result.success();
    } else if (call.method == kHasImage) {
        result.success(!clipboardImage().isNull());
    } else if (call.method == kGetImage) {
        const QImage image = clipboardImage();
        result.success(image.isNull() ? QVariant() : QVariant(toPng(image)));
    } else if (call.method == kSetImage) {
        // The format is guessed from the bytes; a missing or empty bytes argument also decodes to
        // a null image.
        const QImage image = QImage::fromData(args.value(kBytesArg).toByteArray());
        if (image.isNull()) {
            result.error(kInvalidImage, u"The data is not a picture"_s);
            return;
        }
        clipboard->setImage(image);
        result.success();
    } else if (call.method == kGetFiles) {
        QStringList paths;
        if (const QMimeData* mime = clipboard->mimeData(); mime && mime->hasUrls()) {
            for (const QUrl& url : mime->urls())
                if (url.isLocalFile()) paths << url.toLocalFile();
        }
        result.success(paths);
    } else if (call.method == kSetFiles) {
        const QStringList paths = args.value(kPathsArg).toStringList();
        QList<QUrl> urls;
        for (const QString& path : paths) {
            // A single relative path fails the whole call before anything is written, leaving the
            // clipboard unchanged.
            if (!QDir::isAbsolutePath(path)) {
                result.error(kInvalidArgument, u"File paths on the clipboard must be absolute: "_s + path);
                return;
            }
            urls << QUrl::fromLocalFile(QDir::cleanPath(path));
        }
        // setMimeData hands ownership of this object to the clipboard.
        auto* mime = new QMimeData;
        mime->setUrls(urls);  // text/uri-list, which file managers and editors paste
        QByteArray gnome = "copy";
        for (const QUrl& url : urls) gnome += '\n' + url.toEncoded();
        mime->setData(u"x-special/gnome-copied-files"_s, gnome);
        mime->setText(paths.join(u'\n'));
        clipboard->setMimeData(mime);
        result.success();
    } else if (call.method == kClear) {
        clipboard->clear();
        result.success();
    } else {
        result.notImplemented();
    }
}

}  // namespace

void ClipboardPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel)).setMethodCallHandler(handle);
}

}  // namespace plugins::clipboard
