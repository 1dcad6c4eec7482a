#pragma once

#include <QMetaType>
#include <QString>

namespace docstore {

// A value that points at another document by its full path ("users/u1/threads/t1").
struct DocumentReference {
    QString path;

    friend bool operator==(const DocumentReference& a, const DocumentReference& b) { return a.path == b.path; }
    friend bool operator!=(const DocumentReference& a, const DocumentReference& b) { return !(a == b); }
};

}  // namespace docstore

Q_DECLARE_METATYPE(docstore::DocumentReference)
