/*
 * Backs the conversation screen's gateway interface with the running services. Thread and message
 * documents are read under users/<owner>/threads/<id> in the document store, and the profile is
 * the users/<uid> document. Uploads go to storage, streamed answers and regeneration go through
 * the chat service, and guest sign-in goes through the auth service. Each method is a thin
 * adapter: live reads come from live_query::snapshots and become plain maps or optionals, and
 * stream events become ChatStreamEvent values. install() has to run before the screen asks
 * conversationGateway() for its backend.
 */
#include "pages/chat/service_conversation_gateway.h"

#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "services/auth_service.h"
#include "services/chat_service.h"
#include "services/live_query.h"
#include "services/storage_service.h"

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

namespace {

// A document that does not exist becomes nullopt rather than an empty map. Callers can then tell a
// missing thread or profile from one that has no fields.
QCoro::Task<std::optional<QVariantMap>> readDocument(QString path) {
    const fs::DocumentSnapshot snapshot = co_await fs::FirebaseFirestore::instance().doc(path).get();
    co_return snapshot.exists() ? std::optional<QVariantMap>(snapshot.data()) : std::nullopt;
}

// Both a null and an invalid variant (a key absent from the payload) become nullopt. A missing
// projectId or intent is then passed on as absent, not as an empty string.
std::optional<QString> optionalText(const QVariant& v) {
    return v.isNull() || !v.isValid() ? std::nullopt : std::optional<QString>(v.toString());
}

}  // namespace

void ServiceConversationGateway::install() {
    // A function-local static gives one gateway for the whole process. It is built on the first
    // call and lives until exit, so the pointer handed to setConversationGateway stays valid for
    // every later call.
    static ServiceConversationGateway gateway;
    setConversationGateway(&gateway);
}

kit::Stream<QList<QVariantMap>> ServiceConversationGateway::watchMessages(const QString& owner, const QString& threadId,
                                                                          int limit) {
    // The screen reads the result newest first and grows limit page by page. Each new limit comes
    // through a fresh call, and the screen cancels the previous listener before it calls again.
    const fs::Query query = fs::FirebaseFirestore::instance()
                                .collection(u"users/%1/threads/%2/chats"_s.arg(owner, threadId))
                                .orderBy(u"createdAt"_s, true)
                                .limit(limit);
    return live_query::snapshots(query).map([](const fs::QuerySnapshot& snapshot) {
        QList<QVariantMap> docs;
        docs.reserve(snapshot.size());
        for (const fs::DocumentSnapshot& d : snapshot.docs()) {
            // Each document's own id is stored under "id", replacing any stored field of that
            // name. The screen keys its list items, revisions and targets on this value.
            QVariantMap map = d.data();
            map.insert(u"id"_s, d.id());
            docs.append(std::move(map));
        }
        return docs;
    });
}

QCoro::Task<std::optional<QVariantMap>> ServiceConversationGateway::readThread(QString owner, QString threadId) {
    const QString path = u"users/%1/threads/%2"_s.arg(owner, threadId);
    co_return co_await readDocument(path);
}

kit::Stream<std::optional<QVariantMap>> ServiceConversationGateway::watchThread(const QString& owner,
                                                                             const QString& threadId) {
    return live_query::snapshots(fs::FirebaseFirestore::instance().doc(u"users/%1/threads/%2"_s.arg(owner, threadId)))
        .map([](const fs::DocumentSnapshot& snapshot) {
            // As in readDocument, a deleted or absent thread arrives as nullopt. The screen then
            // treats it as missing, unless it has already seen the thread.
            return snapshot.exists() ? std::optional<QVariantMap>(snapshot.data()) : std::nullopt;
        });
}

QCoro::Task<std::optional<QVariantMap>> ServiceConversationGateway::readUserDoc(QString uid) {
    co_return co_await readDocument(u"users/"_s + uid);
}

QCoro::Task<> ServiceConversationGateway::updateUserDoc(QString uid, QVariantMap fields) {
    co_await fs::FirebaseFirestore::instance().doc(u"users/"_s + uid).update(fields);
}

QCoro::Task<QString> ServiceConversationGateway::uploadFile(QString localPath, QString storagePath) {
    co_return co_await StorageService::uploadFile(localPath, storagePath);
}

kit::Stream<ChatStreamEvent> ServiceConversationGateway::sendMessageStream(OrderedFields payload) {
    QList<ChatFile> files;
    // Files travel inside the payload as JSON maps and are rebuilt into ChatFile values here. A
    // payload without "files" gives an empty list.
    for (const QVariant& f : payload.value(u"files"_s).toList()) files.append(ChatFile::fromJson(f.toMap()));
    return ChatService::sendMessageStream(payload.value(u"text"_s).toString(), payload.value(u"threadId"_s).toString(),
                                          payload.value(u"authorId"_s).toString(), optionalText(payload.value(u"projectId"_s)), files,
                                          optionalText(payload.value(u"intent"_s)))
        .map([](const plugins::cloud_functions::StreamEvent& e) {
            // Only the service's result event becomes Result, and every other event becomes a
            // Chunk. The screen itself tells the COMPLETED_STREAMING chunk apart from text.
            return ChatStreamEvent{e.isResult() ? ChatStreamEvent::Kind::Result : ChatStreamEvent::Kind::Chunk, e.data};
        });
}

QCoro::Task<> ServiceConversationGateway::triggerVornixResponse(QString owner, QString threadId, QString messageId,
                                                               QString prompt) {
    co_await ChatService::triggerVornixResponse(owner, threadId, messageId, prompt);
}

QCoro::Task<> ServiceConversationGateway::signInAnonymously() {
    co_await AuthService::anonymousAuth();
}
