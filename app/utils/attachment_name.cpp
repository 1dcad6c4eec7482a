/*
 * Recovers the name a user knows an attachment by from a local path or a storage download address,
 * and reads its extension and MIME type from that name alone. A web address goes through
 * objectPathOf, which takes the object path out of the address and percent-decodes it. It then
 * goes through withoutUploadPrefix, which keeps the last segment and strips the upload prefix that
 * belongs to its folder. A stored name that still holds an encoded address tail takes the same
 * prefix step. None of the functions reads a file or the network.
 */
#include "utils/attachment_name.h"

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

bool isWebAddress(const QString& s) { return s.startsWith(u"http://"_s) || s.startsWith(u"https://"_s); }

// The object path named by a download address of the storage ("/v0/b/<bucket>/o/<encoded path>"),
// or the address's own path for any other address.
QString objectPathOf(const QString& url) {
    const QUrl parsed(url);
    // The encoded form keeps the object path's own slashes as %2F, so only the route's real
    // slashes are split on; decoding comes after. Example: "/v0/b/bk/o/uploads%2Fu1%2Fx.png" gives
    // "uploads/u1/x.png".
    const QString encoded = parsed.path(QUrl::FullyEncoded);
    const qsizetype o = encoded.indexOf(u"/o/"_s);
    const QString tail = o >= 0 ? encoded.mid(o + 3) : encoded;
    return QUrl::fromPercentEncoding(tail.toUtf8());
}

QString withoutUploadPrefix(const QString& objectPath) {
    const QString last = objectPath.section(u'/', -1);
    static const QRegularExpression uuidPrefix(
        uR"(^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}_(.+)$)"_s);
    static const QRegularExpression msPrefix(uR"(^[0-9]{10,}_(.+)$)"_s);
    // Under "uploads/" only a full uuid followed by "_" is stripped; any other last segment is
    // returned whole.
    if (objectPath.startsWith(u"uploads/"_s)) {
        const auto m = uuidPrefix.match(last);
        if (m.hasMatch()) return m.captured(1);
    } else if (objectPath.startsWith(u"users/"_s) && objectPath.section(u'/', 2, 2) == u"threads"_s) {
        const auto m = msPrefix.match(last);
        if (m.hasMatch()) return m.captured(1);
    }
    return last;
}

}  // namespace

QString attachmentFileName(const QString& pathOrUrl) {
    const QString item = pathOrUrl.trimmed();
    if (isWebAddress(item)) return withoutUploadPrefix(objectPathOf(item));
    // A local path is split on "/" only, so its last segment is the name.
    return item.section(u'/', -1);
}

QString displayAttachmentName(const QString& storedName) {
    // An encoded object path (its slashes as %2F) or a download query: the tail of an address.
    if (!storedName.contains(u"%2F"_s, Qt::CaseInsensitive) && !storedName.contains(u'?')) return storedName;
    const QString path = QUrl::fromPercentEncoding(storedName.section(u'?', 0, 0).toUtf8());
    return withoutUploadPrefix(path);
}

QString attachmentExtension(const QString& name) {
    const QString plain = name.section(u'?', 0, 0).section(u'/', -1);
    const qsizetype dot = plain.lastIndexOf(u'.');
    // No dot, or a dot at the very end ("draft."), yields empty; "a.b.pdf?x=1" yields "PDF".
    if (dot < 0 || dot + 1 >= plain.size()) return {};
    return plain.mid(dot + 1).toUpper();
}

QString attachmentMimeType(const QString& name) {
    const QString plain = name.section(u'?', 0, 0).section(u'/', -1);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(plain, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : u"application/octet-stream"_s;
}
