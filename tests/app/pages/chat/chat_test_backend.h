// The conversation screen's backend for tests: the embedded document store (its real queries, live
// listeners and access rules) in a temporary file, a sign-in state the test controls, uploads that
// move when the test says so, and a scripted answer stream that, like the backend, stores the user's
// message when the call starts and the answer when the test finishes it.
#pragma once

#include "app/providers/auth_state_source.h"
#include "components/chat/chat_uploader.h"
#include "docstore/document_store.h"
#include "kit/async/stream.h"
#include "pages/chat/conversation_gateway.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace chat_test {

class TestAuth : public AuthStateSource {
public:
    kit::Stream<std::optional<AuthUser>> authStateChanges() override;
    void signIn(const QString& uid, bool anonymous = false);
    const std::optional<AuthUser>& user() const { return _user; }

private:
    std::optional<AuthUser> _user;
    kit::StreamController<std::optional<AuthUser>> _changes;
};

class TestUpload : public UploadTask {
public:
    QString localPath, storagePath;
    bool cancelled = false;
    void cancel() override { cancelled = true; }
    void step(qint64 done, qint64 total) { Q_EMIT progress(done, total); }
    void finish(const QString& url) { Q_EMIT finished(url); }
    void fail(const QString& error) { Q_EMIT failed(error); }
};

class ChatTestBackend : public ConversationGateway, public ChatUploader {
public:
    struct Call {
        QVariantMap payload;
        QString uid;
        QString userMessageId;
        kit::StreamController<ChatStreamEvent> events;
        bool listened = false;
    };
    struct Regeneration {
        QString owner, threadId, messageId, prompt;
    };

    ChatTestBackend();
    ~ChatTestBackend() override;

    docstore::DocumentStore& store() { return _store; }
    TestAuth& auth() { return _auth; }

    // Writes as the trusted backend.
    void put(const QString& path, const QVariantMap& data);
    QVariantMap read(const QString& path);
    // A thread owned by owner, with members and a title.
    void makeThread(const QString& owner, const QString& threadId, const QVariantMap& extra = {});
    // n stored messages, alternating user/answer, oldest first, one second apart; ids "m000" ….
    void fillMessages(const QString& owner, const QString& threadId, int n, const QString& userUid);

    // The streamed call, scripted.
    std::vector<std::shared_ptr<Call>>& calls() { return _calls; }
    void chunk(int call, const QString& text);
    // Stores the answer as the backend would, then sends the end chunk.
    void finish(int call, const QString& answer);
    void failStream(int call, const QString& error);

    bool failUploadsAtOnce = false;
    std::vector<std::shared_ptr<TestUpload>> uploads;      // from the composer
    std::vector<std::pair<QString, QString>> fileUploads;  // from the screen: local path, storage path
    std::vector<Regeneration> regenerations;
    int guestSignIns = 0;

    // ConversationGateway
    kit::Stream<QList<QVariantMap>> watchMessages(const QString& owner, const QString& threadId, int limit) override;
    QCoro::Task<std::optional<QVariantMap>> readThread(QString owner, QString threadId) override;
    kit::Stream<std::optional<QVariantMap>> watchThread(const QString& owner, const QString& threadId) override;
    QCoro::Task<std::optional<QVariantMap>> readUserDoc(QString uid) override;
    QCoro::Task<> updateUserDoc(QString uid, QVariantMap fields) override;
    QCoro::Task<QString> uploadFile(QString localPath, QString storagePath) override;
    kit::Stream<ChatStreamEvent> sendMessageStream(OrderedFields payload) override;
    QCoro::Task<> triggerVornixResponse(QString owner, QString threadId, QString messageId, QString prompt) override;
    QCoro::Task<> signInAnonymously() override;
    // ChatUploader
    std::shared_ptr<UploadTask> start(const QString& localPath, const QString& storagePath) override;

private:
    docstore::AuthContext caller() const;
    QTemporaryDir _dir;
    docstore::DocumentStore _store;
    TestAuth _auth;
    std::vector<std::shared_ptr<Call>> _calls;
};

}  // namespace chat_test
