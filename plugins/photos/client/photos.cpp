/*
 * Application-side calls to the Photos host. Each static method invokes one method on a fresh
 * channel over the application messenger and converts the reply: a bool for the access checks, the
 * saved file's path for saves. Save arguments are built as maps by plain helpers first.
 */
#include "plugins/photos/client/photos.h"

#include "engine/method_channel.h"

namespace plugins::photos {

namespace {
engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}
// Built outside the coroutines: g++ 12 cannot take a braced list inside a coroutine body.
QVariantMap imageArgs(const QByteArray& bytes, const QString& name, const QString& album) {
    return {{kBytesArg, bytes}, {kNameArg, name}, {kAlbumArg, album}};
}
QVariantMap videoArgs(const QString& path, const QString& name, const QString& album) {
    return {{kPathArg, path}, {kNameArg, name}, {kAlbumArg, album}};
}
}  // namespace

// Both access calls read a missing or non-bool reply as false.
QCoro::Task<bool> Photos::checkAccess() { co_return (co_await channel().invoke(kCheckAccess)).toBool(); }

QCoro::Task<bool> Photos::requestAccess() { co_return (co_await channel().invoke(kRequestAccess)).toBool(); }

QCoro::Task<QString> Photos::saveImage(QByteArray bytes, QString name, QString album) {
    const QVariant args = imageArgs(bytes, name, album);
    co_return (co_await channel().invoke(kSaveImage, args)).toString();
}

QCoro::Task<QString> Photos::saveVideo(QString path, QString name, QString album) {
    const QVariant args = videoArgs(path, name, album);
    co_return (co_await channel().invoke(kSaveVideo, args)).toString();
}

}  // namespace plugins::photos
