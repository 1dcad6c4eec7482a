/*
 * Builds the ordered field map of the answer call. An empty projectId is treated like an absent
 * one, and each attached file becomes the map of its JSON form.
 */
#include "utils/chat_payload.h"

using namespace Qt::StringLiterals;

OrderedFields chatWithAIPayload(const QString& text, const QString& threadId, const QString& authorId,
                                const std::optional<QString>& projectId, const QList<ChatFile>& files,
                                const std::optional<QString>& intent) {
    OrderedFields payload{{u"text"_s, text}, {u"threadId"_s, threadId}, {u"authorId"_s, authorId}};
    // An empty project id is left out just as a missing one is.
    if (projectId && !projectId->isEmpty()) payload.insert(u"projectId"_s, *projectId);
    QVariantList fileMaps;
    for (const ChatFile& f : files) fileMaps.append(f.toJson().toMap());
    payload.insert(u"files"_s, fileMaps);
    // The key is always written; a null QVariant stands for no intent.
    payload.insert(u"intent"_s, intent ? QVariant(*intent) : QVariant());
    return payload;
}
