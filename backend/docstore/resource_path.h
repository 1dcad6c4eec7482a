#pragma once

#include <QString>
#include <QStringList>

namespace docstore {

// A checked slash-separated path: odd segment counts name collections ("users",
// "users/u1/threads"), even counts name documents ("users/u1"). Construction throws
// invalid-argument for an empty segment, "." or "..", a reserved "__x__" id or an id over 1500 bytes.
class ResourcePath {
public:
    ResourcePath() = default;
    static ResourcePath parse(const QString& path);
    static ResourcePath parseDocument(const QString& path);    // also requires an even count
    static ResourcePath parseCollection(const QString& path);  // also requires an odd count
    static bool isValidId(const QString& id);

    const QStringList& segments() const { return m_segments; }
    int size() const { return static_cast<int>(m_segments.size()); }
    bool isEmpty() const { return m_segments.isEmpty(); }
    bool isDocument() const { return !m_segments.isEmpty() && m_segments.size() % 2 == 0; }
    bool isCollection() const { return m_segments.size() % 2 == 1; }
    const QString& lastSegment() const { return m_segments.last(); }
    const QString& segment(int i) const { return m_segments.at(i); }
    ResourcePath parent() const;
    ResourcePath child(const QString& segment) const;  // unchecked; callers pass checked ids
    QString toString() const { return m_segments.join(u'/'); }

    friend bool operator==(const ResourcePath& a, const ResourcePath& b) { return a.m_segments == b.m_segments; }

private:
    QStringList m_segments;
};

}  // namespace docstore
