/*
 * Application-side clipboard calls. Each method builds a fresh channel on the application
 * messenger, invokes one named method with at most a one-key argument map, and awaits the host's
 * reply as a QVariant. A null reply from the host arrives as an invalid QVariant. getText turns
 * that into a null QString, and the conversions in hasImage, getImage and getFiles turn it into
 * false or an empty value.
 */
#include "plugins/clipboard/client/clipboard.h"

#include "engine/method_channel.h"
#include "plugins/clipboard/protocol.h"

namespace plugins::clipboard {

namespace {
engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}
// Built outside the coroutines: g++ 12 cannot take a braced list inside a coroutine body.
QVariantMap arg(QLatin1String key, const QVariant& value) { return {{key, value}}; }
}  // namespace

QCoro::Task<QString> Clipboard::getText() {
    const QVariant text = co_await channel().invoke(kGetText);
    co_return text.isValid() ? text.toString() : QString();
}

QCoro::Task<> Clipboard::setText(QString text) {
    const QVariant args = arg(kTextArg, text);
    co_await channel().invoke(kSetText, args);
}

QCoro::Task<bool> Clipboard::hasImage() { co_return (co_await channel().invoke(kHasImage)).toBool(); }

QCoro::Task<QByteArray> Clipboard::getImage() { co_return (co_await channel().invoke(kGetImage)).toByteArray(); }

QCoro::Task<> Clipboard::setImage(QByteArray bytes) {
    const QVariant args = arg(kBytesArg, bytes);
    co_await channel().invoke(kSetImage, args);
}

QCoro::Task<QStringList> Clipboard::getFiles() { co_return (co_await channel().invoke(kGetFiles)).toStringList(); }

QCoro::Task<> Clipboard::setFiles(QStringList paths) {
    const QVariant args = arg(kPathsArg, paths);
    co_await channel().invoke(kSetFiles, args);
}

QCoro::Task<> Clipboard::clear() { co_await channel().invoke(kClear); }

}  // namespace plugins::clipboard
