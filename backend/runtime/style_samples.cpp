/*
 * Points each picture style in the document store at a download URL of its shipped PNG sample.
 * `publish` reads the style documents as admin and skips keys that cannot name a file. It reuses a
 * stored object at `objectPath(key)`, or uploads the Qt resource from `resourceFor(key)`, and
 * commits every changed `image` field in one batch at the end. `namesSample` lets a URL that still
 * names a now-missing sample count as needing a fresh upload.
 */
#include "backend/runtime/style_samples.h"

#include "backend/storage/storage_service.h"
#include "docstore/auth_context.h"
#include "docstore/document_store.h"
#include "docstore/query.h"
#include "docstore/write.h"

#include <QFile>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

QString resourceFor(const QString& key) { return u":/backend/styles/"_s + key + u".png"_s; }

// True when `image` is a download URL of the sample kept at `objectPath` (whatever port or token it names).
bool namesSample(const QString& image, const QString& objectPath) {
    // For key `ink` the path encodes to system%2Fstyles%2Fink.png, so the URL must contain
    // /o/system%2Fstyles%2Fink.png? and neither the port nor the token is checked.
    return image.startsWith(u"http://127.0.0.1:"_s) &&
           image.contains(u"/o/"_s + QString::fromLatin1(QUrl::toPercentEncoding(objectPath)) + u'?');
}

}  // namespace

QString StyleSamples::objectPath(const QString& key) { return u"system/styles/"_s + key + u".png"_s; }

int StyleSamples::publish(docstore::DocumentStore& documents, storage::StorageService& storage) {
    const auto admin = docstore::AuthContext::admin();
    const auto styles = documents.runQuery(admin, docstore::Query::collection(u"image styles"_s));
    QList<docstore::Write> writes;
    for (const auto& style : styles) {
        const QString key = style.data.value(u"key"_s).toString();
        const QString image = style.data.value(u"image"_s).toString();
        // Keys name files: only plain ones are looked up.
        if (key.isEmpty() || key.contains(u'/') || key.startsWith(u'.')) continue;
        const QString path = objectPath(key);
        const auto existing = storage.blobs().find(path);
        const bool placeholder = image.startsWith(u"qrc:"_s);
        // Go on only for a placeholder, or for a URL naming this sample whose object is gone; a
        // live sample URL or any other address is kept.
        if (!placeholder && !(namesSample(image, path) && !existing)) continue;
        QString url;
        if (existing) {
            url = storage.urlFor(*existing);
        } else {
            QFile file(resourceFor(key));
            if (!file.open(QIODevice::ReadOnly)) continue;  // a style we ship no sample for
            url = storage.putBytesAsAdmin(path, file.readAll(), u"image/png"_s, {});
        }
        if (url != image) writes.append(docstore::Write::update(style.path, {{u"image"_s, url}}));
    }
    // One commit for all updates; the count returned is the number of styles rewritten, zero when
    // nothing changed.
    if (!writes.isEmpty()) documents.commit(admin, writes);
    return int(writes.size());
}

}  // namespace backend
