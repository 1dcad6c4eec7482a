// Metadata given with an upload, and the metadata of a stored object.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace plugins::storage {

struct SettableMetadata {
    QString contentType;
    QVariantMap customMetadata;
    QVariantMap toMap() const;
};

struct FullMetadata {
    QString bucket;
    QString fullPath;
    QString name;
    qint64 size = 0;
    QString contentType;
    QDateTime timeCreated;
    QDateTime updated;
    QVariantMap customMetadata;
    static FullMetadata fromMap(const QVariantMap& map);
};

}  // namespace plugins::storage
