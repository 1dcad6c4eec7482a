// The picture and the short video that answer picture and video requests without a model. They are
// put into the bucket once (system/media/…) and answered by their download URLs.
#pragma once

#include <QString>

namespace backend::storage {
class StorageService;
}

namespace backend::functions {

struct OfflineMedia {
    static QString pictureUrl(storage::StorageService& storage);
    static QString videoUrl(storage::StorageService& storage);
};

}  // namespace backend::functions
