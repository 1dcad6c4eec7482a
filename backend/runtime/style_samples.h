// The sample pictures of the picture styles. The seeded catalogue names each style's picture by a
// placeholder address; once the bucket is up, the shipped PNG is put into it (system/styles/{key}.png)
// and the style's `image` becomes its download URL, so the App attaches a style's picture as a finished
// link and the image model receives real picture bytes.
#pragma once

#include <QString>

namespace docstore {
class DocumentStore;
}

namespace backend::storage {
class StorageService;
}

namespace backend {

struct StyleSamples {
    // Where the sample of the style with this key is kept in the bucket.
    static QString objectPath(const QString& key);
    // Serves the shipped sample of every style whose picture is still the placeholder, or whose sample
    // object went missing. Styles of other keys (or with an address set by hand) keep their picture.
    // Answers how many styles were pointed at a served sample.
    static int publish(docstore::DocumentStore& documents, storage::StorageService& storage);
};

}  // namespace backend
