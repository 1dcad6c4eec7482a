// Picture requests answered by the image model (with a Gemini key): the prompt and the attached
// pictures (a style's sample, the user's own photo) go out as one turn asking for text and a picture;
// the picture that comes back is stored in the thread's folder of the bucket and answered by its
// download URL. A failure, a refusal or an answer without a picture throws: never a sample instead.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantList>

namespace backend {
class Backend;
}

namespace backend::functions {

struct GeneratedPicture {
    QString url;   // download URL of the stored picture
    QString text;  // what the model said with it (may be empty)
};

struct PictureModel {
    // Bytes of attached pictures sent with one request, together.
    static constexpr qint64 kMaxAttachedBytes = 8LL * 1024 * 1024;
    // Bytes of a picture that is stored.
    static constexpr qint64 kMaxPictureBytes = 20LL * 1024 * 1024;

    // `files` are the message's attachments ({url, name, type}): only pictures held in this bucket
    // (reached through their download URLs) are sent; others are left to the prompt's text.
    static QCoro::Task<GeneratedPicture> generate(Backend& b, QString owner, QString threadId, QString prompt,
                                                  QVariantList files);
};

}  // namespace backend::functions
