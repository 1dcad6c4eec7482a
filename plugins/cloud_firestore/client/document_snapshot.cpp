#include "plugins/cloud_firestore/client/document_snapshot.h"

#include <QStringList>

namespace plugins::cloud_firestore {

// Resolves a dotted path by descending nested maps: "meta.level" looks up meta, then level inside
// it. A missing key or a step that is not a map yields an invalid QVariant.
QVariant DocumentSnapshot::get(const QString& fieldPath) const {
    QVariant current = QVariant(_s.data);
    for (const QString& part : fieldPath.split(u'.')) {
        if (current.metaType().id() != QMetaType::QVariantMap) return {};
        const QVariantMap map = current.toMap();
        auto it = map.constFind(part);
        if (it == map.constEnd()) return {};
        current = *it;
    }
    return current;
}

}  // namespace plugins::cloud_firestore
