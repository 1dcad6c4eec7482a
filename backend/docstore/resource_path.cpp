/*
 * Checks and splits slash-separated store paths. parse validates the segment count and each
 * segment through isValidId, and parseDocument and parseCollection add the parity check on top.
 * parent and child derive a new path by copying the segment list and dropping or appending one
 * segment.
 */
#include "docstore/resource_path.h"

#include "docstore/error.h"

using namespace Qt::StringLiterals;

namespace docstore {

namespace {
constexpr int kMaxIdBytes = 1500;
constexpr int kMaxSegments = 100;
}  // namespace

bool ResourcePath::isValidId(const QString& id) {
    if (id.isEmpty() || id == u"."_s || id == u".."_s || id.contains(u'/')) return false;
    // Only ids of four or more units are caught, so "__" and "___" pass while "____" and "__x__"
    // are rejected.
    if (id.size() >= 4 && id.startsWith(u"__"_s) && id.endsWith(u"__"_s)) return false;
    // A UTF-16 unit takes at most three UTF-8 bytes: most ids are short enough not to count.
    return id.size() * 3 <= kMaxIdBytes || id.toUtf8().size() <= kMaxIdBytes;
}

ResourcePath ResourcePath::parse(const QString& path) {
    if (path.isEmpty()) throw Error(ErrorCode::InvalidArgument, u"Path must not be empty"_s);
    ResourcePath result;
    // split keeps empty parts, so "a//b", a leading slash or a trailing slash yields an empty
    // segment that isValidId rejects.
    result.m_segments = path.split(u'/');
    if (result.m_segments.size() > kMaxSegments)
        throw Error(ErrorCode::InvalidArgument, u"Path has too many segments: "_s + path);
    for (const QString& segment : std::as_const(result.m_segments)) {
        if (!isValidId(segment))
            throw Error(ErrorCode::InvalidArgument, u"Invalid path segment in \""_s + path + u"\""_s);
    }
    return result;
}

ResourcePath ResourcePath::parseDocument(const QString& path) {
    ResourcePath p = parse(path);
    if (!p.isDocument())
        throw Error(ErrorCode::InvalidArgument,
                    u"A document path needs an even number of segments: "_s + path);
    return p;
}

ResourcePath ResourcePath::parseCollection(const QString& path) {
    ResourcePath p = parse(path);
    if (!p.isCollection())
        throw Error(ErrorCode::InvalidArgument,
                    u"A collection path needs an odd number of segments: "_s + path);
    return p;
}

ResourcePath ResourcePath::parent() const {
    ResourcePath p = *this;
    // The parent of an empty path stays empty; the parent of a document path is its collection
    // path.
    if (!p.m_segments.isEmpty()) p.m_segments.removeLast();
    return p;
}

ResourcePath ResourcePath::child(const QString& segment) const {
    ResourcePath p = *this;
    p.m_segments.append(segment);
    return p;
}

}  // namespace docstore
