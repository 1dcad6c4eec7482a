/*
 * Sends one image-model request per picture request. Attached pictures found in this bucket are
 * read from their blob files and sent inline with the prompt as a single user turn. The first
 * returned picture of a storable type is written under the owner's thread folder, and its URL is
 * returned with the model's trimmed text.
 */
#include "backend/functions/picture_model.h"

#include "backend/ai/gemini_client.h"
#include "backend/common/random_id.h"
#include "backend/common/service_error.h"
#include "backend/runtime/backend.h"
#include "backend/storage/storage_service.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace backend::functions {
namespace {

// A stored content type such as "image/png; charset=x" is cut at the semicolon to "image/png".
// Only without an image type does the path's extension decide, and an empty result means the file
// is not sent.
QString pictureTypeOf(const storage::ObjectInfo& object) {
    if (object.contentType.startsWith(u"image/"_s)) return object.contentType.section(u';', 0, 0).trimmed();
    const QString ext = object.path.section(u'.', -1).toLower();
    if (ext == u"png"_s) return u"image/png"_s;
    if (ext == u"jpg"_s || ext == u"jpeg"_s) return u"image/jpeg"_s;
    if (ext == u"webp"_s) return u"image/webp"_s;
    return {};
}

// The file name ending the stored picture gets; empty for a type we do not store.
QString extensionFor(const QString& mimeType) {
    if (mimeType == u"image/png"_s) return u"png"_s;
    if (mimeType == u"image/jpeg"_s) return u"jpg"_s;
    if (mimeType == u"image/webp"_s) return u"webp"_s;
    return {};
}

// Reasons for which the model stops without a picture because it would not make one.
bool isRefusal(const QString& finishReason) {
    static const QStringList refusals{u"SAFETY"_s, u"IMAGE_SAFETY"_s, u"PROHIBITED_CONTENT"_s, u"BLOCKLIST"_s,
                                      u"SPII"_s, u"RECITATION"_s, u"IMAGE_PROHIBITED_CONTENT"_s};
    return refusals.contains(finishReason);
}

}  // namespace

QCoro::Task<GeneratedPicture> PictureModel::generate(Backend& b, QString owner, QString threadId, QString prompt,
                                                     QVariantList files) {
    storage::StorageService& storage = b.storage();
    ai::GeminiRequest request;
    request.model = b.settings().imageModel;
    request.generationConfig = {{u"responseModalities"_s, QVariantList{u"TEXT"_s, u"IMAGE"_s}}};
    QVariantList pictures;
    qint64 attached = 0;
    // Each attachment is tried in order and skipped rather than failing the call. The budget
    // counts only sent pictures, so with files of 5, 4 and 2 MiB the 4 MiB one is skipped (9 > 8
    // MiB) but the 2 MiB one still goes.
    for (const QVariant& f : files) {
        const auto object = storage.server().objectFor(f.toMap().value(u"url"_s).toString());
        if (!object) continue;
        const QString type = pictureTypeOf(*object);
        if (type.isEmpty() || attached + object->size > kMaxAttachedBytes) continue;
        QFile file(object->blobFile);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.read(object->size);
        attached += bytes.size();
        pictures.append(ai::GeminiRequest::inlinePart(type, bytes));
    }
    request.addTurn(u"user"_s, prompt, pictures);

    ai::GeminiClient client = b.gemini();
    const ai::GeminiResponse response = co_await client.generateContent(request);
    // A prompt block reason or a refusal finish reason is reported as failed-precondition,
    // distinct from the internal error for an answer without a picture.
    if (!response.blockReason.isEmpty() || isRefusal(response.finishReason))
        throw ServiceError(u"failed-precondition"_s, u"The picture was refused by the image model."_s);
    // The first picture with a known type, non-empty data and a size within kMaxPictureBytes is
    // stored under a random 20-character name and ends the call; later pictures are dropped.
    for (const auto& picture : response.inlineData) {
        const QString ext = extensionFor(picture.mimeType);
        if (ext.isEmpty() || picture.data.isEmpty() || picture.data.size() > kMaxPictureBytes) continue;
        const QString path = u"users/%1/threads/%2/images/%3.%4"_s.arg(owner, threadId, random::alnum(20), ext);
        const auto object = storage.blobs().putBytes(path, picture.data, picture.mimeType, owner);
        co_return GeneratedPicture{storage.urlFor(object), response.text.trimmed()};
    }
    throw ServiceError(u"internal"_s, u"The image model answered without a picture."_s);
}

}  // namespace backend::functions
