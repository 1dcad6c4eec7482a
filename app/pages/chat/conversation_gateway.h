// What the conversation screen needs from the backend, in one interface: the thread's messages live,
// the thread and profile documents, the consent write, uploads, the streamed answer call, the
// regeneration of an answer and the guest sign-in. The service layer implements it over the
// document store, functions, storage and authentication clients and installs itself; tests install
// one over the embedded backend. Without one installed every operation fails with "not connected":
// the screen never makes data up.
#pragma once

#include "kit/async/stream.h"
#include "models/ordered_fields.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One event of the streamed answer call: a text chunk, or the final result.
struct ChatStreamEvent {
    enum class Kind { Chunk, Result };
    Kind kind = Kind::Chunk;
    QVariant value;
};

class ConversationGateway {
public:
    virtual ~ConversationGateway() = default;

    // users/{owner}/threads/{threadId}/chats, newest first by createdAt, at most `limit`; each map
    // holds its document id under "id". A snapshot now, then one after every change.
    virtual kit::Stream<QList<QVariantMap>> watchMessages(const QString& owner, const QString& threadId, int limit) = 0;
    // users/{owner}/threads/{threadId}; none when it does not exist.
    virtual QCoro::Task<std::optional<QVariantMap>> readThread(QString owner, QString threadId) = 0;
    // The same document now and after every change (renamed here, in the side bar or by a group member);
    // none while it does not exist.
    virtual kit::Stream<std::optional<QVariantMap>> watchThread(const QString& owner, const QString& threadId) = 0;
    // users/{uid}; none when it does not exist.
    virtual QCoro::Task<std::optional<QVariantMap>> readUserDoc(QString uid) = 0;
    virtual QCoro::Task<> updateUserDoc(QString uid, QVariantMap fields) = 0;
    // Uploads a local file to the storage path; answers its download address.
    virtual QCoro::Task<QString> uploadFile(QString localPath, QString storagePath) = 0;
    // The streamed "chatWithAI" call with the message payload.
    virtual kit::Stream<ChatStreamEvent> sendMessageStream(OrderedFields payload) = 0;
    // Rewrites the answer users/{owner}/threads/{threadId}/chats/{messageId} for the prompt.
    virtual QCoro::Task<> triggerVornixResponse(QString owner, QString threadId, QString messageId, QString prompt) = 0;
    virtual QCoro::Task<> signInAnonymously() = 0;
};

// The gateway in force, or nullptr. The caller keeps ownership.
ConversationGateway* conversationGateway();
void setConversationGateway(ConversationGateway* gateway);
