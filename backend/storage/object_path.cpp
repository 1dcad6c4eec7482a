/*
 * Checks a caller-chosen object path in a fixed order and throws at the first failure: empty, byte
 * length, leading slash, each character, then each segment. A path that passes is returned exactly
 * as given.
 */
#include "backend/storage/object_path.h"

#include "backend/common/service_error.h"

using namespace Qt::StringLiterals;

namespace backend::storage {

QString validateObjectPath(const QString& path) {
    auto refuse = [](const QString& why) { throw ServiceError(u"invalid-argument"_s, u"Invalid object path: "_s + why); };
    if (path.isEmpty()) refuse(u"it is empty"_s);
    // The limit counts UTF-8 bytes, not QChars, so non-ASCII paths reach it sooner.
    if (path.toUtf8().size() > 1024) refuse(u"it is longer than 1024 bytes"_s);
    if (path.startsWith(u'/')) refuse(u"it must not be absolute"_s);
    for (const QChar c : path) {
        if (c == u'\\') refuse(u"it must not contain a backslash"_s);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) refuse(u"it must not contain control characters"_s);
    }
    // A trailing or doubled slash leaves an empty piece: "a/" splits into "a" and "" and is
    // refused.
    for (const QString& segment : path.split(u'/')) {
        if (segment.isEmpty()) refuse(u"it must not contain an empty segment"_s);
        if (segment == u"."_s || segment == u".."_s) refuse(u"it must not contain \".\" or \"..\" segments"_s);
    }
    return path;
}

}  // namespace backend::storage
