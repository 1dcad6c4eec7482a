/*
 * Keeps fields as a list of key-value pairs so their insertion order survives; lookups scan the
 * list linearly, and toMap hands the same fields to code that wants a QVariantMap.
 */
#include "models/ordered_fields.h"

// A repeated key keeps its first position and its last value: {"a",1},{"b",2},{"a",3} gives a=3
// then b=2.
OrderedFields::OrderedFields(std::initializer_list<std::pair<QString, QVariant>> entries) {
    for (const auto& [key, value] : entries) insert(key, value);
}

void OrderedFields::insert(const QString& key, const QVariant& value) {
    for (auto& entry : _entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    _entries.append({key, value});
}

bool OrderedFields::contains(const QString& key) const {
    for (const auto& entry : _entries)
        if (entry.first == key) return true;
    return false;
}

QVariant OrderedFields::value(const QString& key) const {
    for (const auto& entry : _entries)
        if (entry.first == key) return entry.second;
    return {};
}

QStringList OrderedFields::keys() const {
    QStringList out;
    out.reserve(_entries.size());
    for (const auto& entry : _entries) out.append(entry.first);
    return out;
}

// QVariantMap sorts its keys, so the writer's order is dropped here.
QVariantMap OrderedFields::toMap() const {
    QVariantMap out;
    for (const auto& [key, value] : _entries) out.insert(key, value);
    return out;
}
