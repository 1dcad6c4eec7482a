// How set() treats an existing document: replace it (default), merge all given fields into it,
// or merge only the named field paths.
#pragma once

#include <QStringList>

namespace plugins::cloud_firestore {

struct SetOptions {
    bool merge = false;
    QStringList mergeFields;

    static SetOptions mergeAll() { return {true, {}}; }
    static SetOptions mergeOnly(const QStringList& fields) { return {true, fields}; }
};

}  // namespace plugins::cloud_firestore
