/*
 * Converts document values recursively into types a JSON encoder understands, descending into maps
 * and lists.
 */
#include "backend/functions/plain_value.h"

#include "docstore/document_reference.h"
#include "docstore/field_value.h"
#include "docstore/timestamp.h"

namespace backend::functions {

QVariant toPlain(const QVariant& value) {
    // The custom types are matched by meta type before the switch, because their typeId falls
    // outside the cases below; timestamps keep millisecond precision.
    if (value.metaType() == QMetaType::fromType<docstore::Timestamp>())
        return value.value<docstore::Timestamp>().toDateTime().toString(Qt::ISODateWithMs);
    if (value.metaType() == QMetaType::fromType<docstore::DocumentReference>())
        return value.value<docstore::DocumentReference>().path;
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return toPlainMap(value.toMap());
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant& v : value.toList()) out.append(toPlain(v));
        return out;
    }
    default:
        return value;
    }
}

// Keys stay as they are; only values are converted.
QVariantMap toPlainMap(const QVariantMap& map) {
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), toPlain(*it));
    return out;
}

}  // namespace backend::functions
