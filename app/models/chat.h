// One message of a conversation, the document users/{owner}/threads/{threadId}/chats/{chatId}: a
// user's message or an answer. Every field may be absent; the reader fills no defaults.
#pragma once

#include "models/chat_file.h"
#include "models/chat_source.h"
#include "models/ordered_fields.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class Chat {
public:
    std::optional<QString> id;
    std::optional<QString> chatId;
    std::optional<QString> authorId;
    std::optional<QString> threadId;
    // The owner of the thread that holds the message, when a reader of several threads set it (the
    // picture list); never stored.
    std::optional<QString> threadOwnerId;
    std::optional<QString> role;
    std::optional<QString> text;
    std::optional<QString> sender;
    std::optional<QVariant> createdAt;  // the store's timestamps
    std::optional<QVariant> updatedAt;
    std::optional<QStringList> likedBy;
    std::optional<QStringList> disLikedBy;
    std::optional<qint64> timesRegenerated;
    std::optional<QString> audio;
    std::optional<QMap<QString, QString>> audioUrls;     // locale code -> audio URL
    std::optional<QMap<QString, QString>> translations;  // language -> text
    std::optional<QList<ChatSource>> sources;
    std::optional<QList<ChatFile>> files;
    std::optional<bool> isSafe;
    std::optional<bool> isReviewed;
    std::optional<QString> reviewDecision;  // "approved", "rejected" or "declined"
    std::optional<QString> reviewNote;
    std::optional<QString> status;  // "generating", "streaming" or "completed"
    std::optional<QVariant> startedReviewAt;
    std::optional<QVariant> finishedReviewAt;
    std::optional<bool> isImage;
    std::optional<QString> generatedImage;
    std::optional<bool> isVideo;
    std::optional<QString> generatedVideo;
    std::optional<QStringList> videoScenes;
    std::optional<QString> mergedVideoUrl;
    std::optional<bool> hasMergedVideo;
    std::optional<bool> isMerging;
    std::optional<QString> videoOutcome;  // "update_video" marks an update of an earlier video
    std::optional<QString> previousVideoUrl;
    std::optional<QString> lastFrameUrl;
    std::optional<QString> aspectRatio;
    std::optional<QString> canonicalSubject;
    std::optional<QString> lastScenePrompt;
    std::optional<QString> audioUrl;
    std::optional<QString> soundtrackUrl;
    std::optional<QString> previousPrompt;
    std::optional<bool> isDocument;
    std::optional<bool> isUploaded;

    // Callers put the document id under "id" first. Throws DocumentFormatError for a mistyped value or
    // an attachment without its url, name or type.
    static Chat fromJson(const QVariantMap& map);
    // All 43 fields under their keys, in declaration order; absent fields as null.
    OrderedFields toJson() const;
};
