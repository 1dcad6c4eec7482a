// Conversations: creating threads, the streamed answer call, likes and dislikes, pinning, renaming,
// publishing, the live list of recent threads, and answers the device composes itself when the user
// asks for a new version of one. Every operation is one read, write or call against the backend;
// nothing is kept here.
//
// Paths: a thread lives at users/{owner}/threads/{threadId} and its messages below it. Operations
// that change a message or a thread take the owner's id for the path; likes and dislikes also take
// the id of the user who marks, so that members of shared and group threads mark in their own name.
#pragma once

#include "kit/async/stream.h"
#include "models/chat_file.h"
#include "plugins/cloud_firestore/client/query_snapshot.h"
#include "plugins/cloud_functions/client/firebase_functions.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ChatService {
public:
    static constexpr int kRecentThreadsLimit = 30;
    static constexpr int kStreamTimeoutMs = 180000;

    // Writes a new thread of userId titled after the first prompt and answers its id; logs
    // "create_thread" once the write succeeded. A failed write fails the task with the store's error.
    static QCoro::Task<QString> createThread(QString userId, QString firstPrompt,
                                             std::optional<QString> projectId = std::nullopt,
                                             std::optional<QString> projectTitle = std::nullopt);

    // The streamed "chatWithAI" call (180 s time-out): chunk events, one result event, then the end.
    // Nothing starts until the stream is listened to; cancelling the subscription stops delivery.
    // authorId: the thread's owner (the signed-in user for their own threads).
    static kit::Stream<plugins::cloud_functions::StreamEvent> sendMessageStream(QString text, QString threadId,
                                                                               QString authorId,
                                                                               std::optional<QString> projectId,
                                                                               QList<ChatFile> files,
                                                                               std::optional<QString> intent);

    // Sets (liked true) or removes the like of userId on users/{owner}/threads/{threadId}/chats/{chatId};
    // owner defaults to userId (the viewer's own thread).
    static QCoro::Task<> toggleLike(QString chatId, bool liked, QString threadId, QString userId,
                                    std::optional<QString> feedbackComment = std::nullopt, QString ownerId = {});
    static QCoro::Task<> toggleDislike(QString chatId, bool disliked, QString threadId, QString userId,
                                       std::optional<QString> feedbackComment = std::nullopt,
                                       std::optional<QStringList> tags = std::nullopt, QString ownerId = {});

    // Flips the pin and answers the new state once written.
    static QCoro::Task<bool> togglePinThread(QString userId, QString threadId, bool currentPinState);
    // Trims the title; a blank one changes nothing and is no error.
    static QCoro::Task<> renameThread(QString userId, QString threadId, QString newTitle);
    // The 30 first threads the user owns or belongs to, incognito ones left out, pinned first, then
    // newest first; live.
    static kit::Stream<plugins::cloud_firestore::QuerySnapshot> getRecentThreads(QString userId);
    // Never fails towards the caller; a failure is logged.
    static QCoro::Task<> makeThreadPublic(QString userId, QString threadId);
    // The same write, its failure reaching the caller (who must not hand out a link that opens nothing).
    static QCoro::Task<> publishThread(QString userId, QString threadId);

    // Rewrites the stored answer users/{owner}/threads/{threadId}/chats/{chatId} for the prompt, step by
    // step: a reset (the counter raised, marks and media removed), then a picture after 4 s, a video
    // after 5 s, or a canned text written word by word. The reset's failure is ignored; a later failed
    // write fails the task with the store's error.
    static QCoro::Task<> triggerVornixResponse(QString ownerId, QString threadId, QString chatId, QString prompt);
    static QString getAfrocentricResponse(const QString& prompt);
};
