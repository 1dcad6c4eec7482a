/*
 * Application-side picture picking: each call turns the source and bound into a protocol argument
 * map and invokes the host on the picker channel. A cancelled (null) answer maps to a null string
 * or an empty list.
 */
#include "plugins/image_picker/client/image_picker.h"

#include "engine/method_channel.h"
#include "plugins/image_picker/protocol.h"

namespace plugins::image_picker {

namespace {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

// Unset fields are left out rather than sent, since the host accepts maxWidth/maxHeight only from
// 1 and quality only from 0; e.g. {0, 800, -1} sends only maxHeight.
QVariantMap boundArgs(const ImageBound& bound) {
    QVariantMap args;
    if (bound.maxWidth > 0) args.insert(kMaxWidthArg, bound.maxWidth);
    if (bound.maxHeight > 0) args.insert(kMaxHeightArg, bound.maxHeight);
    if (bound.quality >= 0) args.insert(kQualityArg, bound.quality);
    return args;
}

QVariantMap pickArgs(ImageSource source, const ImageBound& bound) {
    QVariantMap args = boundArgs(bound);
    args.insert(kSourceArg, source == ImageSource::Camera ? QString(kCamera) : QString(kGallery));
    return args;
}

}  // namespace

QCoro::Task<QString> ImagePicker::pickImage(ImageSource source, ImageBound bound) {
    const QVariant args = pickArgs(source, bound);
    const QVariant path = co_await channel().invoke(kPickImage, args);
    co_return path.isValid() ? path.toString() : QString();
}

QCoro::Task<QStringList> ImagePicker::pickMultiImage(ImageBound bound) {
    const QVariant args = boundArgs(bound);
    // A null reply converts to an empty list.
    co_return (co_await channel().invoke(kPickMultiImage, args)).toStringList();
}

QCoro::Task<bool> ImagePicker::hasCamera() {
    const QVariant answer = co_await channel().invoke(kHasCamera);
    co_return answer.toBool();
}

}  // namespace plugins::image_picker
