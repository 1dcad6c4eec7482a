/*
 * Copies the media shipped in the Qt resources into storage under shared/stock/. Objects already
 * in the bucket are left alone, so later starts write nothing. The returned count covers only the
 * objects put in this call.
 */
#include "backend/runtime/stock_media.h"

#include "backend/storage/storage_service.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace backend {

QStringList StockMedia::names() {
    return {u"queen-portrait.jpg"_s, u"savanna-sunset.jpg"_s, u"gallery-painting.jpg"_s,
            u"market-colours.jpg"_s, u"cinema-still.jpg"_s,   u"sample-cinema.mp4"_s};
}

QString StockMedia::objectPath(const QString& name) { return u"shared/stock/"_s + name; }

int StockMedia::publish(storage::StorageService& storage) {
    int put = 0;
    for (const QString& name : names()) {
        const QString path = objectPath(name);
        if (storage.blobs().find(path)) continue;
        QFile file(u":/backend/stock/"_s + name);
        // A resource that cannot be opened is skipped silently and is not counted.
        if (!file.open(QIODevice::ReadOnly)) continue;
        // The type is chosen by extension: only .mp4 counts as video, and every other name is
        // stored as JPEG.
        const QString type = name.endsWith(u".mp4"_s) ? u"video/mp4"_s : u"image/jpeg"_s;
        storage.putBytesAsAdmin(path, file.readAll(), type, {});
        ++put;
    }
    return put;
}

}  // namespace backend
