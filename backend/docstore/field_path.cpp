/*
 * Parses, writes out and applies dotted field paths on nested QVariantMap documents. parse and
 * canonicalSegment are inverses for any segment: canonical writes simple names plain and
 * back-quotes the rest with backslash escapes, which parse reads back. find, set and remove walk
 * the segments one map level at a time; set builds the missing levels, while find and remove give
 * up at the first level that is absent or not a map.
 */
#include "docstore/field_path.h"

#include "docstore/error.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace docstore {

FieldPath FieldPath::documentId() { return FieldPath({u"__name__"_s}); }

bool FieldPath::isDocumentId() const { return m_segments.size() == 1 && m_segments.first() == u"__name__"_s; }

// Example: "`a.b`.c" yields the segments "a.b" and "c"; "a..b", "a.", "``" and "`x`y" all throw,
// because an empty segment or text right after a closing quote is rejected.
FieldPath FieldPath::parse(const QString& dotted) {
    if (dotted.isEmpty()) throw Error(ErrorCode::InvalidArgument, u"Field path must not be empty"_s);
    QStringList segments;
    QString current;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < dotted.size(); ++i) {
        const QChar c = dotted.at(i);
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, so "\`" and "\\" put a
            // back-quote and a backslash into the name; a backslash as the very last character is
            // kept as itself.
            if (c == u'\\' && i + 1 < dotted.size()) {
                current.append(dotted.at(++i));
            } else if (c == u'`') {
                quoted = false;
            } else {
                current.append(c);
            }
        } else if (c == u'`') {
            if (!current.isEmpty()) break;  // a quote in the middle of a name: rejected below
            quoted = true;
            wasQuoted = true;
        } else if (c == u'.') {
            if (current.isEmpty()) throw Error(ErrorCode::InvalidArgument, u"Invalid field path: "_s + dotted);
            segments.append(current);
            current.clear();
            // A new segment starts unquoted, so only text glued to a closing quote in the same
            // segment trips the check below.
            wasQuoted = false;
        } else {
            if (wasQuoted) throw Error(ErrorCode::InvalidArgument, u"Invalid field path: "_s + dotted);
            current.append(c);
        }
    }
    // An unclosed quote or a trailing empty segment (a trailing dot or an empty quoted name) ends
    // here.
    if (quoted || current.isEmpty()) throw Error(ErrorCode::InvalidArgument, u"Invalid field path: "_s + dotted);
    segments.append(current);
    return FieldPath(segments);
}

// Segment-by-segment, so "a" is a prefix of "a.b" but not of "ab"; equal paths and the empty path
// count as prefixes.
bool FieldPath::isPrefixOf(const FieldPath& other) const {
    if (m_segments.size() > other.m_segments.size()) return false;
    for (qsizetype i = 0; i < m_segments.size(); ++i)
        if (m_segments[i] != other.m_segments[i]) return false;
    return true;
}

FieldPath FieldPath::child(const QString& segment) const {
    FieldPath p = *this;
    p.m_segments.append(segment);
    return p;
}

namespace {

// A name written without quotes: a letter or underscore, then letters, digits and underscores.
// (A final line break is let through, as the pattern this replaced did, so that field names
// already stored keep their written form.)
bool isSimpleName(const QString& s) {
    // The final-newline allowance needs at least one other character, so a lone "\n" is not simple
    // and gets quoted.
    qsizetype n = s.size();
    if (n > 1 && s.at(n - 1) == u'\n') --n;
    if (n == 0) return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        // Digits are allowed only after the first character: "a1" is simple, "1a" is not.
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9')) return false;
    }
    return true;
}

}  // namespace

QString FieldPath::canonicalSegment(const QString& s) {
    if (isSimpleName(s)) return s;
    // Backslashes are doubled before back-quotes are escaped so the added escape characters are
    // not doubled again; "first.name" becomes "`first.name`".
    QString escaped = s;
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"`"_s, u"\\`"_s);
    return u'`' + escaped + u'`';
}

QString FieldPath::canonical() const {
    // A one-segment path needs no join; the result equals the general branch.
    if (m_segments.size() == 1) return canonicalSegment(m_segments.first());
    QStringList parts;
    parts.reserve(m_segments.size());
    for (const QString& s : m_segments) parts.append(canonicalSegment(s));
    return parts.join(u'.');
}

// An empty path finds nothing, since the loop never runs.
const QVariant* FieldPath::find(const QVariantMap& data) const {
    const QVariantMap* map = &data;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        auto it = map->constFind(m_segments[i]);
        if (it == map->constEnd()) return nullptr;
        if (i + 1 == m_segments.size()) return &it.value();
        // A non-map value in the middle of the path means the deeper field cannot exist, e.g.
        // "a.b" in {a: 1}.
        if (it->metaType().id() != QMetaType::QVariantMap) return nullptr;
        map = static_cast<const QVariantMap*>(it->constData());
    }
    return nullptr;
}

namespace {
void setIn(QVariantMap& map, const QStringList& segments, qsizetype at, const QVariant& value) {
    if (at + 1 == segments.size()) {
        map.insert(segments[at], value);
        return;
    }
    // operator[] creates the intermediate entry when missing; a non-map value there is replaced,
    // so setting "a.b" on {a: 1} gives {a: {b: value}}.
    QVariant& slot = map[segments[at]];
    if (slot.metaType().id() != QMetaType::QVariantMap) slot = QVariantMap();
    // The map is edited in place inside the QVariant, so the change lands in the caller's
    // document.
    setIn(*static_cast<QVariantMap*>(slot.data()), segments, at + 1, value);
}

void removeIn(QVariantMap& map, const QStringList& segments, qsizetype at) {
    if (at + 1 == segments.size()) {
        map.remove(segments[at]);
        return;
    }
    auto it = map.find(segments[at]);
    // A missing or non-map intermediate means the field is already absent, so nothing changes.
    if (it == map.end() || it->metaType().id() != QMetaType::QVariantMap) return;
    removeIn(*static_cast<QVariantMap*>(it->data()), segments, at + 1);
}
}  // namespace

void FieldPath::set(QVariantMap& data, const QVariant& value) const {
    if (!m_segments.isEmpty()) setIn(data, m_segments, 0, value);
}

void FieldPath::remove(QVariantMap& data) const {
    if (!m_segments.isEmpty()) removeIn(data, m_segments, 0);
}

}  // namespace docstore
