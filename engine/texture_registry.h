// Pictures that a host bridge shares with the application in place, without copying them through a
// message: a video's frames. The bridge registers a texture and publishes each new picture into it;
// the application leases the newest picture over the engine boundary and reads its pixels where they
// are. A published picture is never written again: the next one is a new picture, and one that the
// application still holds stays as it is until the lease is given back.
#pragma once

#include "engine/vx_abi.h"

#include <QHash>
#include <QImage>

namespace engine {

class TextureRegistry {
public:
    // A new texture, without a picture yet.
    qint64 registerTexture();
    // The texture goes; pictures leased from it stay until they are given back.
    void unregisterTexture(qint64 id);
    // The texture's newest picture from now on, shared as it is (no copy). Pictures in other formats
    // than 32-bit (premultiplied) ARGB are converted; an unknown texture or a null picture is ignored.
    void publish(qint64 id, QImage picture);

    // The application's side, behind the engine boundary: a lease on the newest picture (0 when there
    // is none), and giving it back.
    quint64 acquire(qint64 id, VxPixelBuffer* out);
    void release(quint64 lease);

    int textureCount() const { return int(_textures.size()); }
    int leaseCount() const { return int(_leases.size()); }

private:
    struct Texture {
        QImage newest;
        quint64 serial = 0;
    };
    QHash<qint64, Texture> _textures;
    QHash<quint64, QImage> _leases;
    qint64 _nextTexture = 0;
    quint64 _nextLease = 0;
};

}  // namespace engine
