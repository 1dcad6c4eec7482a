// A document's or payload's fields in the order their writer puts them. The store and the channels
// take plain maps (which sort their keys); the order matters where a map is shown or serialised, and it
// is what tests compare against the documented layouts.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <utility>

class OrderedFields {
public:
    OrderedFields() = default;
    OrderedFields(std::initializer_list<std::pair<QString, QVariant>> entries);

    // Sets key: a new key goes to the end, an existing one keeps its place.
    void insert(const QString& key, const QVariant& value);
    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;

    QStringList keys() const;
    qsizetype size() const { return _entries.size(); }
    QVariantMap toMap() const;

private:
    QList<std::pair<QString, QVariant>> _entries;
};
