// The application's Photos library: saving pictures and videos into an album.
#pragma once

#include "plugins/photos/protocol.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace plugins::photos {

// Failures throw engine::PlatformException with the protocol's error codes.
class Photos {
public:
    // Whether pictures can be added to the album (asking for access where a platform asks).
    static QCoro::Task<bool> checkAccess();
    static QCoro::Task<bool> requestAccess();
    // Adds picture bytes under `name`; returns where the picture was saved.
    static QCoro::Task<QString> saveImage(QByteArray bytes, QString name, QString album = QString(kAlbum));
    // Adds a copy of the video file at `path`; returns where the copy was saved.
    static QCoro::Task<QString> saveVideo(QString path, QString name = {}, QString album = QString(kAlbum));
};

}  // namespace plugins::photos
