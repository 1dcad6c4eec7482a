// The stock media of answers regenerated on the device: four pictures (one per keyword group), the
// still of a video answer's banner and a short sample video. They ship with the program and are
// put into the bucket at start under shared/stock/, which every signed-in user may read, so the
// App asks the storage for their download URLs and never depends on an outside host.
#pragma once

#include <QString>
#include <QStringList>

namespace backend::storage {
class StorageService;
}

namespace backend {

struct StockMedia {
    // The object names under shared/stock/ (file names of the shipped media).
    static QStringList names();
    static QString objectPath(const QString& name);
    // Puts every shipped medium that is missing from the bucket into it. Answers how many were put.
    static int publish(storage::StorageService& storage);
};

}  // namespace backend
