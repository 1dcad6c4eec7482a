/*
 * Implements storage references and the storage entry point. Each Reference pairs a messenger with
 * an object path. Each remote operation builds a method channel on that messenger, sends {"path":
 * path} and converts the reply. Uploads are handed to UploadTask, which starts on construction.
 * FirebaseStorage makes references directly or by parsing the object segment of a download URL.
 */
#include "plugins/storage/client/firebase_storage.h"

#include "engine/method_channel.h"
#include "plugins/storage/protocol.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace plugins::storage {

// An empty path is the root, so the root's child "a" is "a", not "/a"; the child "a" of "x/y" is
// "x/y/a".
Reference Reference::child(const QString& relative) const {
    return Reference(_messenger, _path.isEmpty() ? relative : _path + u'/' + relative);
}

Reference Reference::parent() const {
    // The parent of "a/b/c" is "a/b"; a path with no slash, such as "a", yields the root (the
    // empty path).
    const qsizetype slash = _path.lastIndexOf(u'/');
    return Reference(_messenger, slash < 0 ? QString() : _path.left(slash));
}

std::shared_ptr<UploadTask> Reference::putFile(const QString& localFile, const SettableMetadata& metadata) const {
    return std::make_shared<UploadTask>(_messenger, _path, UploadTask::Kind::File, localFile, metadata);
}

std::shared_ptr<UploadTask> Reference::putData(const QByteArray& bytes, const SettableMetadata& metadata) const {
    return std::make_shared<UploadTask>(_messenger, _path, UploadTask::Kind::Data, bytes, metadata);
}

QCoro::Task<QString> Reference::getDownloadURL() const {
    const QVariantMap args{{u"path"_s, _path}};
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    co_return (co_await channel.invoke(u"getDownloadURL"_s, args)).toString();
}

QCoro::Task<FullMetadata> Reference::getMetadata() const {
    const QVariantMap args{{u"path"_s, _path}};
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    co_return FullMetadata::fromMap((co_await channel.invoke(u"getMetadata"_s, args)).toMap());
}

QCoro::Task<> Reference::deleteObject() const {
    const QVariantMap args{{u"path"_s, _path}};
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    co_await channel.invoke(u"delete"_s, args);
}

QCoro::Task<QString> FirebaseStorage::downloadURLPrefix() const {
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    const QString method = u"downloadURLPrefix"_s;
    co_return (co_await channel.invoke(method)).toString();
}

std::optional<Reference> FirebaseStorage::refFromURL(const QString& url) const {
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != u"http"_s && scheme != u"https"_s)) return std::nullopt;
    // The encoded path keeps the object's own "/" as "%2F", so it is one segment after "/o/".
    const QString encoded = u.path(QUrl::FullyEncoded);
    const qsizetype at = encoded.lastIndexOf(u"/o/"_s);
    if (at < 0) return std::nullopt;
    const QString segment = encoded.mid(at + 3);
    // An empty segment, or a raw slash after the last "/o/", means the URL does not name a single
    // object.
    if (segment.isEmpty() || segment.contains(u'/')) return std::nullopt;
    return Reference(_messenger, QUrl::fromPercentEncoding(segment.toUtf8()));
}

QCoro::Task<ListResult> Reference::listAll() const {
    const QVariantMap args{{u"path"_s, _path}};
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    const QVariantMap answer = (co_await channel.invoke(u"listAll"_s, args)).toMap();
    ListResult result;
    // Both lists arrive as full object paths, each wrapped in a reference on the same messenger.
    for (const QVariant& p : answer.value(u"items"_s).toList()) result.items.append(Reference(_messenger, p.toString()));
    for (const QVariant& p : answer.value(u"prefixes"_s).toList())
        result.prefixes.append(Reference(_messenger, p.toString()));
    co_return result;
}

}  // namespace plugins::storage
