/*
 * Converts one message document between the store's key-value map and Chat. Reading goes field by
 * field through the strict docfields readers: textMap handles the two language-keyed maps and
 * nested handles the source and attachment lists. The first mistyped value therefore stops the
 * read with DocumentFormatError. Writing goes back through orNull and the helpers below, putting
 * every field except threadOwnerId under its key, with absent ones as null.
 */
#include "models/chat.h"

#include "models/document_fields.h"

using namespace Qt::StringLiterals;
using docfields::flag;
using docfields::orNull;


namespace {

// Only a stored map counts; anything else under these keys is ignored, not an error.
std::optional<QMap<QString, QString>> textMap(const QVariantMap& map, const QString& key) {
    // Any value type other than a map or hash, including a list or a text, yields absent. Inside a
    // map each value goes through textForm, so 3 becomes "3", while a nested list throws under a
    // key such as "translations.fr".
    const QVariant v = map.value(key);
    const int id = v.metaType().id();
    if (id != QMetaType::QVariantMap && id != QMetaType::QVariantHash) return std::nullopt;
    QMap<QString, QString> out;
    const QVariantMap entries = v.toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        out.insert(it.key(), docfields::textForm(it.value(), key % u'.' % it.key()));
    return out;
}

// A nested record's error names the element it came from.
template <class Record>
std::optional<QList<Record>> nested(const QVariantMap& map, const QString& key) {
    // A missing or null key gives absent; a non-list, or a non-map element, throws from mapList
    // before any record is read.
    const auto entries = docfields::mapList(map, key);
    if (!entries) return std::nullopt;
    QList<Record> out;
    out.reserve(entries->size());
    for (qsizetype i = 0; i < entries->size(); ++i) {
        try {
            out.append(Record::fromJson(entries->at(i)));
        } catch (const DocumentFormatError& e) {
            // Prefixes the record's own key with the list key and index: a missing url in the
            // third attachment becomes "files[2].url", expected "text (required)".
            throw DocumentFormatError(key % u'[' % QString::number(i) % u"]."_s % e.key, e.expected);
        }
    }
    return out;
}

template <class Record>
QVariant nestedToJson(const std::optional<QList<Record>>& records) {
    // Absent stays an invalid QVariant, which the writer stores as null; each record's fields
    // become a map through toMap.
    if (!records) return {};
    QVariantList out;
    for (const Record& r : *records) out.append(r.toJson().toMap());
    return out;
}

// Copies the texts into a QVariantMap; an absent map gives an invalid QVariant, so the key is
// still written, as null.
QVariant textMapToJson(const std::optional<QMap<QString, QString>>& m) {
    if (!m) return {};
    QVariantMap out;
    for (auto it = m->cbegin(); it != m->cend(); ++it) out.insert(it.key(), it.value());
    return out;
}

}  // namespace

Chat Chat::fromJson(const QVariantMap& map) {
    Chat c;
    // Fields are read in this order and the first failure ends the read, so no partly filled Chat
    // is returned.
    c.id = docfields::text(map, u"id"_s);
    c.chatId = docfields::text(map, u"chatId"_s);
    c.authorId = docfields::text(map, u"authorId"_s);
    c.threadId = docfields::text(map, u"threadId"_s);
    // Read when present, but toJson never writes it back.
    c.threadOwnerId = docfields::text(map, u"threadOwnerId"_s);
    c.role = docfields::text(map, u"role"_s);
    c.text = docfields::text(map, u"text"_s);
    c.sender = docfields::text(map, u"sender"_s);
    c.createdAt = docfields::timestamp(map, u"createdAt"_s);
    c.updatedAt = docfields::timestamp(map, u"updatedAt"_s);
    // Likes are read in text form, so a stored number such as 7 comes back as "7" and is later
    // written as text.
    c.likedBy = docfields::textFormList(map, u"likedBy"_s);
    c.disLikedBy = docfields::textFormList(map, u"disLikedBy"_s);
    // Only integer types pass; a stored 2.0 throws rather than being rounded.
    c.timesRegenerated = docfields::wholeNumber(map, u"timesRegenerated"_s);
    c.audio = docfields::text(map, u"audio"_s);
    c.audioUrls = textMap(map, u"audioUrls"_s);
    c.translations = textMap(map, u"translations"_s);
    c.sources = nested<ChatSource>(map, u"sources"_s);
    c.files = nested<ChatFile>(map, u"files"_s);
    c.isSafe = flag(map, u"isSafe"_s);
    c.isReviewed = flag(map, u"isReviewed"_s);
    c.reviewDecision = docfields::text(map, u"reviewDecision"_s);
    c.reviewNote = docfields::text(map, u"reviewNote"_s);
    c.status = docfields::text(map, u"status"_s);
    c.startedReviewAt = docfields::timestamp(map, u"startedReviewAt"_s);
    c.finishedReviewAt = docfields::timestamp(map, u"finishedReviewAt"_s);
    c.isImage = flag(map, u"isImage"_s);
    c.generatedImage = docfields::text(map, u"generatedImage"_s);
    c.isVideo = flag(map, u"isVideo"_s);
    c.generatedVideo = docfields::text(map, u"generatedVideo"_s);
    c.videoScenes = docfields::textFormList(map, u"videoScenes"_s);
    c.mergedVideoUrl = docfields::text(map, u"mergedVideoUrl"_s);
    c.hasMergedVideo = flag(map, u"hasMergedVideo"_s);
    c.isMerging = flag(map, u"isMerging"_s);
    c.videoOutcome = docfields::text(map, u"videoOutcome"_s);
    c.previousVideoUrl = docfields::text(map, u"previousVideoUrl"_s);
    c.lastFrameUrl = docfields::text(map, u"lastFrameUrl"_s);
    c.aspectRatio = docfields::text(map, u"aspectRatio"_s);
    c.canonicalSubject = docfields::text(map, u"canonicalSubject"_s);
    c.lastScenePrompt = docfields::text(map, u"lastScenePrompt"_s);
    c.audioUrl = docfields::text(map, u"audioUrl"_s);
    c.soundtrackUrl = docfields::text(map, u"soundtrackUrl"_s);
    c.previousPrompt = docfields::text(map, u"previousPrompt"_s);
    c.isDocument = flag(map, u"isDocument"_s);
    c.isUploaded = flag(map, u"isUploaded"_s);
    return c;
}

OrderedFields Chat::toJson() const {
    // Each key is paired with orNull, so an empty list or empty text stays as it is and only an
    // absent field turns to null; likedBy and videoScenes go out as lists of texts.
    return {{u"id"_s, orNull(id)},
            {u"chatId"_s, orNull(chatId)},
            {u"authorId"_s, orNull(authorId)},
            {u"threadId"_s, orNull(threadId)},
            {u"role"_s, orNull(role)},
            {u"text"_s, orNull(text)},
            {u"sender"_s, orNull(sender)},
            {u"createdAt"_s, orNull(createdAt)},
            {u"updatedAt"_s, orNull(updatedAt)},
            {u"likedBy"_s, orNull(likedBy)},
            {u"disLikedBy"_s, orNull(disLikedBy)},
            {u"timesRegenerated"_s, orNull(timesRegenerated)},
            {u"audio"_s, orNull(audio)},
            {u"audioUrls"_s, textMapToJson(audioUrls)},
            {u"translations"_s, textMapToJson(translations)},
            {u"sources"_s, nestedToJson(sources)},
            {u"files"_s, nestedToJson(files)},
            {u"isSafe"_s, orNull(isSafe)},
            {u"isReviewed"_s, orNull(isReviewed)},
            {u"reviewDecision"_s, orNull(reviewDecision)},
            {u"reviewNote"_s, orNull(reviewNote)},
            {u"status"_s, orNull(status)},
            {u"startedReviewAt"_s, orNull(startedReviewAt)},
            {u"finishedReviewAt"_s, orNull(finishedReviewAt)},
            {u"isImage"_s, orNull(isImage)},
            {u"generatedImage"_s, orNull(generatedImage)},
            {u"isVideo"_s, orNull(isVideo)},
            {u"generatedVideo"_s, orNull(generatedVideo)},
            {u"videoScenes"_s, orNull(videoScenes)},
            {u"mergedVideoUrl"_s, orNull(mergedVideoUrl)},
            {u"hasMergedVideo"_s, orNull(hasMergedVideo)},
            {u"isMerging"_s, orNull(isMerging)},
            {u"videoOutcome"_s, orNull(videoOutcome)},
            {u"previousVideoUrl"_s, orNull(previousVideoUrl)},
            {u"lastFrameUrl"_s, orNull(lastFrameUrl)},
            {u"aspectRatio"_s, orNull(aspectRatio)},
            {u"canonicalSubject"_s, orNull(canonicalSubject)},
            {u"lastScenePrompt"_s, orNull(lastScenePrompt)},
            {u"audioUrl"_s, orNull(audioUrl)},
            {u"soundtrackUrl"_s, orNull(soundtrackUrl)},
            {u"previousPrompt"_s, orNull(previousPrompt)},
            {u"isDocument"_s, orNull(isDocument)},
            {u"isUploaded"_s, orNull(isUploaded)}};
}
