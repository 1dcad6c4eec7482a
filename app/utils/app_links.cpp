/*
 * Turns incoming links into in-app locations, builds and recognises thread locations, and reduces
 * links to a shape without ids. A link's path is taken percent-encoded and mapped by scheme and
 * host onto the app's routes. Its query is passed on, with the items that would make the
 * conversation screen act renamed or filtered.
 */
#include "utils/app_links.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// The path as it came, percent-encoding kept: an encoded "/" inside an id must not become a separator.
QString encodedPath(const QUrl& link) { return link.path(QUrl::FullyEncoded); }

QString targetPath(const QUrl& link, const QString& webHost) {
    const QString path = encodedPath(link);
    if (link.scheme().toLower() != u"vornix"_s) return path;
    const QString host = link.host().toLower();
    if (host == u"app"_s) return u"/app"_s + path;
    if (host == u"threads"_s) return u"/app/threads"_s + path;
    if (host.isEmpty() || host == webHost || host == u"www."_s + webHost) return path;
    if (path.startsWith(u"/app"_s)) return path;
    return u"/app/"_s + host + path;
}

bool isWebUrl(const QString& item) {
    const QUrl url(item.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

// Form-style decoding: '+' becomes a space before percent-decoding.
QString decodeQueryPart(const QString& part) {
    QString s = part;
    s.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(s.toUtf8());
}

// Rewrites the query items that would make the conversation screen act; every other item is kept
// exactly as written.
QString safeQuery(const QString& query) {
    QStringList out;
    for (const QString& item : query.split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        const QString key = decodeQueryPart(eq < 0 ? item : item.left(eq));
        const QString rawValue = eq < 0 ? QString() : item.mid(eq + 1);
        // Renamed to the draft key, with the value kept encoded exactly as written.
        if (key == u"initialPrompt"_s) {
            out.append(QString::fromUtf16(kDraftPromptKey) + u'=' + rawValue);
        } else if (key == u"mediaUrl"_s) {
            QStringList kept;
            // Decoded and split on commas; only http or https URLs with a host survive, re-encoded
            // with ':', '/' and ',' left readable, and the item is dropped when none remain.
            for (const QString& url : decodeQueryPart(rawValue).split(u','))
                if (isWebUrl(url)) kept.append(url.trimmed());
            if (!kept.isEmpty())
                out.append(QString::fromUtf16(kDraftMediaUrlKey) + u'=' +
                           QString::fromLatin1(QUrl::toPercentEncoding(kept.join(u','), ":/,")));
        } else {
            out.append(item);
        }
    }
    return out.join(u'&');
}

}  // namespace

QString locationForLink(const QUrl& link, const QString& webHost) {
    // webHost is lowered here, so the host comparisons in targetPath ignore case.
    QString target = targetPath(link, webHost.toLower());
    if (!target.startsWith(u'/')) target.prepend(u'/');
    // A bare /threads/ path is moved under /app, so both forms reach the same route.
    if (target.startsWith(u"/threads/"_s)) target.prepend(u"/app"_s);
    if (link.hasQuery()) {
        const QString query = safeQuery(link.query(QUrl::FullyEncoded));
        // A query whose items all drop out adds no '?'.
        if (!query.isEmpty()) target += u'?' + query;
    }
    return target;
}

QString threadLocation(const QString& threadId, const QString& chatId, const QString& authorId) {
    // Ids are percent-encoded so a '/' or '?' in them cannot split the path or the query; the
    // author is added only when given.
    QString location = u"/app/threads/"_s + QString::fromLatin1(QUrl::toPercentEncoding(threadId)) +
                       u"?targetChatId="_s + QString::fromLatin1(QUrl::toPercentEncoding(chatId));
    if (!authorId.isEmpty()) location += u"&authorId="_s + QString::fromLatin1(QUrl::toPercentEncoding(authorId));
    return location;
}

bool isViewingThread(const QString& location, const QString& threadId) {
    if (threadId.isEmpty()) return false;
    QString path = location;
    // Query and fragment are cut first, then empty segments skipped, so /app/threads/x/ and
    // app/threads/x both match; the encoded id is decoded before the comparison.
    const qsizetype end = path.indexOf(QRegularExpression(u"[?#]"_s));
    if (end >= 0) path.truncate(end);
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    return segments.size() == 3 && segments[0] == u"app"_s && segments[1] == u"threads"_s &&
           QUrl::fromPercentEncoding(segments[2].toUtf8()) == threadId;
}

bool isUsableDocumentId(const QString& id) {
    // Rejects ids that would read as path syntax: empty, holding '/', or a dot segment.
    return !id.isEmpty() && !id.contains(u'/') && id != u"."_s && id != u".."_s;
}

QString routeShape(const QString& linkOrLocation) {
    static const QSet<QString> kRouteWords{
        u"app"_s,      u"threads"_s, u"projects"_s,      u"gc"_s,       u"u"_s,        u"search"_s,
        u"images"_s,   u"settings"_s, u"help"_s,         u"notebook"_s, u"general"_s,  u"account"_s,
        u"language"_s, u"privacy"_s, u"ai-preference"_s, u"support"_s,  u"feedback"_s, u"onboarding"_s,
        u"auth"_s};
    const QUrl url(linkOrLocation);
    QString shape;
    if (!url.scheme().isEmpty()) shape = url.scheme() + u"://"_s + url.host();
    const QStringList segments = url.path().split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) shape += u'/';
        const QString& s = segments.at(i);
        shape += s.isEmpty() || kRouteWords.contains(s) ? s : u":id"_s;
    }
    if (url.hasQuery()) {
        QStringList keys;
        for (const auto& item : QUrlQuery(url).queryItems()) keys << item.first.left(40);
        shape += u'?' + keys.join(u'&');
    }
    return shape;
}
