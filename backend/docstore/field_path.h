#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace docstore {

// A path to a field inside a document: "a.b.c", with back-quoted segments for names that hold
// dots or other characters ("`first.name`.x"). "__name__" stands for the document's own key.
class FieldPath {
public:
    FieldPath() = default;
    explicit FieldPath(QStringList segments) : m_segments(std::move(segments)) {}
    static FieldPath parse(const QString& dotted);  // throws invalid-argument
    static FieldPath documentId();

    const QStringList& segments() const { return m_segments; }
    bool isEmpty() const { return m_segments.isEmpty(); }
    bool isDocumentId() const;
    bool isPrefixOf(const FieldPath& other) const;
    FieldPath child(const QString& segment) const;
    // The one written form of the path (simple names plain, others back-quoted).
    QString canonical() const;
    // The written form of one segment.
    static QString canonicalSegment(const QString& segment);

    // Looks the field up in a document map; nullptr when absent.
    const QVariant* find(const QVariantMap& data) const;
    // Sets the field, creating (or replacing non-map) intermediate maps.
    void set(QVariantMap& data, const QVariant& value) const;
    // Removes the field if present.
    void remove(QVariantMap& data) const;

    friend bool operator==(const FieldPath& a, const FieldPath& b) { return a.m_segments == b.m_segments; }
    friend bool operator<(const FieldPath& a, const FieldPath& b) { return a.m_segments < b.m_segments; }

private:
    QStringList m_segments;
};

}  // namespace docstore
