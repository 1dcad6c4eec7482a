#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace docstore {

// One write of a batch. Set replaces the document (or, with merge, merges into it: all given
// fields, or only mergeFields); Update changes the given dotted field paths of an existing
// document; Delete removes it (deleting a missing document is not an error).
struct Write {
    enum class Kind { Set, Update, Delete };

    Kind kind = Kind::Set;
    QString path;
    QVariantMap data;
    bool merge = false;
    QStringList mergeFields;  // with merge: only these field paths are written
    bool mustNotExist = false;  // create: fails with already-exists when the document exists

    static Write set(const QString& path, const QVariantMap& data) { return {Kind::Set, path, data, false, {}, false}; }
    static Write setMerge(const QString& path, const QVariantMap& data, const QStringList& fields = {}) {
        return {Kind::Set, path, data, true, fields, false};
    }
    static Write create(const QString& path, const QVariantMap& data) { return {Kind::Set, path, data, false, {}, true}; }
    static Write update(const QString& path, const QVariantMap& fields) { return {Kind::Update, path, fields, false, {}, false}; }
    static Write remove(const QString& path) { return {Kind::Delete, path, {}, false, {}, false}; }
};

}  // namespace docstore
