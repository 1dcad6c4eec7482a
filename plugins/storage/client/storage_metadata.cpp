/*
 * Converts metadata between structs and the channel's maps: upload metadata to a map, stored
 * metadata from one.
 */
#include "plugins/storage/client/storage_metadata.h"

using namespace Qt::StringLiterals;

namespace plugins::storage {

QVariantMap SettableMetadata::toMap() const {
    QVariantMap m;
    // Empty fields are left out, so a default SettableMetadata sends an empty map.
    if (!contentType.isEmpty()) m.insert(u"contentType"_s, contentType);
    if (!customMetadata.isEmpty()) m.insert(u"customMetadata"_s, customMetadata);
    return m;
}

FullMetadata FullMetadata::fromMap(const QVariantMap& m) {
    // Times arrive as milliseconds since the epoch; missing keys give zero, empty text and the
    // epoch.
    return {m.value(u"bucket"_s).toString(),
            m.value(u"fullPath"_s).toString(),
            m.value(u"name"_s).toString(),
            m.value(u"size"_s).toLongLong(),
            m.value(u"contentType"_s).toString(),
            QDateTime::fromMSecsSinceEpoch(m.value(u"timeCreated"_s).toLongLong(), Qt::UTC),
            QDateTime::fromMSecsSinceEpoch(m.value(u"updated"_s).toLongLong(), Qt::UTC),
            m.value(u"customMetadata"_s).toMap()};
}

}  // namespace plugins::storage
