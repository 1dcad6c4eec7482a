#include "engine/texture_registry.h"

namespace engine {

qint64 TextureRegistry::registerTexture() {
    const qint64 id = ++_nextTexture;
    _textures.insert(id, {});
    return id;
}

void TextureRegistry::unregisterTexture(qint64 id) { _textures.remove(id); }

void TextureRegistry::publish(qint64 id, QImage picture) {
    const auto it = _textures.find(id);
    if (it == _textures.end() || picture.isNull()) return;
    // 32-bit RGB is premultiplied ARGB with an opaque alpha: the same words.
    if (picture.format() != QImage::Format_ARGB32_Premultiplied && picture.format() != QImage::Format_RGB32)
        picture = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    it->newest = std::move(picture);
    ++it->serial;
}

quint64 TextureRegistry::acquire(qint64 id, VxPixelBuffer* out) {
    const auto it = _textures.constFind(id);
    if (it == _textures.cend() || it->newest.isNull() || !out) return 0;
    const quint64 lease = ++_nextLease;
    // The lease shares the picture: the bridge's next publish replaces the texture's picture, never
    // the pixels of this one.
    const QImage& picture = _leases.insert(lease, it->newest).value();
    out->pixels = picture.constBits();
    out->width = picture.width();
    out->height = picture.height();
    out->bytes_per_line = int32_t(picture.bytesPerLine());
    out->serial = it->serial;
    return lease;
}

void TextureRegistry::release(quint64 lease) { _leases.remove(lease); }

}  // namespace engine
