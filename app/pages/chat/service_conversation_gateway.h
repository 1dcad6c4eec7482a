// The conversation screen's backend in the running application: the document store for messages,
// the thread, the profile and the consent flag, the conversation service for the streamed answer and
// regeneration, cloud storage for uploads, and a guest sign-in.
#pragma once

#include "pages/chat/conversation_gateway.h"

class ServiceConversationGateway : public ConversationGateway {
public:
    kit::Stream<QList<QVariantMap>> watchMessages(const QString& owner, const QString& threadId, int limit) override;
    QCoro::Task<std::optional<QVariantMap>> readThread(QString owner, QString threadId) override;
    kit::Stream<std::optional<QVariantMap>> watchThread(const QString& owner, const QString& threadId) override;
    QCoro::Task<std::optional<QVariantMap>> readUserDoc(QString uid) override;
    QCoro::Task<> updateUserDoc(QString uid, QVariantMap fields) override;
    QCoro::Task<QString> uploadFile(QString localPath, QString storagePath) override;
    kit::Stream<ChatStreamEvent> sendMessageStream(OrderedFields payload) override;
    QCoro::Task<> triggerVornixResponse(QString owner, QString threadId, QString messageId, QString prompt) override;
    QCoro::Task<> signInAnonymously() override;

    // The application's gateway, installed for the conversation screen.
    static void install();
};
