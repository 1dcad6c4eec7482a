#pragma once

#include "docstore/timestamp.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace docstore {

// One document as read: its path, whether it exists, its fields and its store times.
struct DocumentSnapshot {
    QString path;
    bool exists = false;
    QVariantMap data;
    Timestamp createTime;
    Timestamp updateTime;

    QString id() const { return path.section(u'/', -1); }
};

struct DocumentChange {
    enum class Type { Added, Modified, Removed };

    Type type = Type::Added;
    DocumentSnapshot document;
    int oldIndex = -1;  // -1 for added
    int newIndex = -1;  // -1 for removed
};

struct QuerySnapshot {
    QList<DocumentSnapshot> documents;
    QList<DocumentChange> changes;  // against the listener's previous snapshot (all added at first)
};

}  // namespace docstore

Q_DECLARE_METATYPE(docstore::DocumentSnapshot)
Q_DECLARE_METATYPE(docstore::QuerySnapshot)
