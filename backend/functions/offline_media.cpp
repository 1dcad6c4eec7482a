/*
 * Gives the download URLs of the fixed offline picture and video. Each is uploaded from the
 * application's Qt resources into the bucket the first time it is asked for, and the stored object
 * is reused afterwards.
 */
#include "backend/functions/offline_media.h"

#include "backend/common/service_error.h"
#include "backend/storage/storage_service.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace backend::functions {
namespace {
// A stored object at the path wins, so the resource is read and put only once per bucket.
QString ensure(storage::StorageService& storage, const QString& path, const QString& resource, const QString& type) {
    if (auto existing = storage.blobs().find(path)) return storage.urlFor(*existing);
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) throw ServiceError(u"internal"_s, u"The offline media are missing."_s);
    return storage.putBytesAsAdmin(path, file.readAll(), type, {});
}
}  // namespace

QString OfflineMedia::pictureUrl(storage::StorageService& storage) {
    return ensure(storage, u"system/media/offline_picture.png"_s, u":/backend/media/offline_picture.png"_s, u"image/png"_s);
}

QString OfflineMedia::videoUrl(storage::StorageService& storage) {
    return ensure(storage, u"system/media/offline_video.mp4"_s, u":/backend/media/offline_video.mp4"_s, u"video/mp4"_s);
}

}  // namespace backend::functions
