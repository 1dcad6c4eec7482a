#include "plugins/storage/client/firebase_storage.h"

#include "engine/method_channel.h"
#include "plugins/storage/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::storage {

Reference Reference::child(const QString& relative) const {
    return Reference(_messenger, _path.isEmpty() ? relative : _path + u'/' + relative);
}

Reference Reference::parent() const {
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

}  // namespace plugins::storage
