/*
 * Reads and writes conversation data under users/{owner}/threads/{threadId} and its chats
 * subcollection, and streams answers from the chatWithAI callable. Creating a thread fills its
 * search fields from the title. Like and dislike change the reader's arrays and per-reader
 * feedback entry in one update. Regeneration resets a message, then writes a stored answer in
 * steps with pauses between them: a stock picture, a stock video, or a canned text typed out word
 * by word. Writes to another user's thread go through ownerId, which falls back to the reader's
 * own id.
 */
#include "services/chat_service.h"

#include "kit/async/task.h"
#include "models/ordered_fields.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "services/auth_service.h"
#include "services/fcm_service.h"
#include "services/live_query.h"
#include "services/presence_service.h"
#include "services/storage_service.h"
#include "utils/canned_answers.h"
#include "utils/chat_payload.h"
#include "utils/search_keywords.h"
#include "utils/thread_title.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <memory>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;
namespace fn = plugins::cloud_functions;

Q_LOGGING_CATEGORY(lcChatService, "vornix.chat_service")

namespace {

fs::FirebaseFirestore& firestore() { return fs::FirebaseFirestore::instance(); }

// For example, "u1" and "t9" give "users/u1/threads/t9".
QString threadPath(const QString& userId, const QString& threadId) { return u"users/%1/threads/%2"_s.arg(userId, threadId); }

fs::DocumentReference messageDoc(const QString& owner, const QString& threadId, const QString& chatId) {
    return firestore().doc(threadPath(owner, threadId) + u"/chats/"_s + chatId);
}

// The member entry of the thread's creator, from the signed-in account (not the profile document).
QVariantMap creatorEntry(const QString& userId) {
    QString name = u"User"_s, email, avatar;
    if (const auto user = AuthService::getUser()) {
        email = user->email;
        avatar = user->photoURL;
        if (!user->displayName.isEmpty()) name = user->displayName;
        else if (!user->email.isEmpty()) name = user->email.section(u'@', 0, 0);
    }
    if (name.isEmpty()) name = u"User"_s;  // an address that starts with "@"
    // joinedAt is local time as text with no zone, while the thread's own timestamps come from the
    // server.
    return {{u"uid"_s, userId},
            {u"name"_s, name},
            {u"email"_s, email},
            {u"avatar"_s, avatar},
            {u"joinedAt"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s)}};
}

// None becomes an invalid QVariant rather than an empty string.
QVariant optionalText(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

QString quoted(const QString& prompt) { return u"\""_s + prompt + u"\""_s; }

// The download URL of a stock medium kept in the storage (shipped with the program).
QCoro::Task<QString> stockMediaUrl(QString objectPath) {
    // objectPath is a path inside the storage bucket; the awaited answer is its download URL.
    const plugins::storage::Reference ref = StorageService::storage().ref(objectPath);
    co_return co_await ref.getDownloadURL();
}

}  // namespace

QCoro::Task<QString> ChatService::createThread(QString userId, QString firstPrompt, std::optional<QString> projectId,
                                               std::optional<QString> projectTitle) {
    // doc() with no id makes a reference with a new generated id before anything is written. That
    // id is stored as "id" and also returned.
    const fs::DocumentReference doc = firestore().collection(u"users/%1/threads"_s.arg(userId)).doc();
    const QString title = threadTitleFor(firstPrompt);
    // The title, its lowercase form and its words all come from one title, the same three fields
    // renameThread rewrites, so they stay in step after a rename.
    OrderedFields data{{u"id"_s, doc.id()},
                       {u"userId"_s, userId},
                       {u"title"_s, title},
                       {u"titleLowercase"_s, title.toLower()},
                       {u"titleWords"_s, titleWordsValue(title)},
                       {u"firstPrompt"_s, firstPrompt},
                       {u"files"_s, QVariant()},
                       {u"isPinned"_s, false},
                       {u"isGroup"_s, false},
                       {u"isIncognito"_s, false}};
    // Project fields are written only when given; otherwise the keys are left out entirely.
    if (projectId) data.insert(u"projectId"_s, *projectId);
    if (projectTitle) data.insert(u"projectTitle"_s, *projectTitle);
    // The creator is the only member at first; getRecentThreads finds threads by userId or by
    // membership.
    data.insert(u"members"_s, QVariantList{userId});
    data.insert(u"memberDetails"_s, QVariantList{creatorEntry(userId)});
    data.insert(u"isPublic"_s, false);
    data.insert(u"permission"_s, u"private"_s);
    data.insert(u"createdAt"_s, fs::serverTimestamp());
    data.insert(u"updatedAt"_s, fs::serverTimestamp());
    const QVariantMap fields = data.toMap();
    co_await doc.set(fields);
    // The event is logged detached; the id is returned once the set has finished.
    kit::detach(PresenceService::logEvent(u"create_thread"_s, {{u"userId"_s, userId}, {u"threadId"_s, doc.id()}}));
    co_return doc.id();
}

kit::Stream<fn::StreamEvent> ChatService::sendMessageStream(QString text, QString threadId, QString authorId,
                                                            std::optional<QString> projectId,
                                                            QList<ChatFile> files, std::optional<QString> intent) {
    // Called directly, not through the session-adding route: the payload carries no "session".
    const QVariantMap payload = chatWithAIPayload(text, threadId, authorId, projectId, files, intent).toMap();
    // The call starts inside the subscribe function. Each event goes to the sink, an error is
    // added and then the sink is closed, and completion also closes it. Cancelling the returned
    // subscription cancels the call.
    return kit::Stream<fn::StreamEvent>([payload](kit::Stream<fn::StreamEvent>::Sink sink) {
        const fn::HttpsCallable callable = fn::FirebaseFunctions::instance().httpsCallable(
            u"chatWithAI"_s, fn::HttpsCallableOptions{std::chrono::milliseconds(kStreamTimeoutMs)});
        // Shared ownership lets the cancel closure keep the call handle after this function
        // returns.
        auto handle = std::make_shared<fn::CallableStream>(callable.stream(
            payload, [sink](const fn::StreamEvent& e) { sink.add(e); },
            [sink](const engine::StreamError& e) {
                sink.addError(kit::Error{e.code, e.message});
                sink.close();
            },
            [sink] { sink.close(); }));
        return kit::Subscription([handle] { handle->cancel(); });
    });
}

namespace {
// Each reader's feedback on a message is kept under their own uid, so one reader's words never
// replace another's.
QString feedbackPath(const QString& userId) { return u"feedback."_s + userId; }
}  // namespace

// Liking adds the reader to likedBy, removes them from disLikedBy and rewrites their feedback
// entry with empty tags. Unliking removes them from likedBy and deletes their entry, but leaves
// disLikedBy alone. updatedAt changes only on a like.
QCoro::Task<> ChatService::toggleLike(QString chatId, bool liked, QString threadId, QString userId,
                                      std::optional<QString> feedbackComment, QString ownerId) {
    // An empty ownerId means the reader's own thread: ownerId "" with userId "u1" writes under
    // users/u1.
    const QString owner = ownerId.isEmpty() ? userId : ownerId;
    QVariantMap fields;
    if (liked) {
        // The key "feedback.<uid>" is a dotted field path, so the update changes only this
        // reader's entry inside the feedback map.
        fields = {{u"likedBy"_s, fs::arrayUnion({userId})},
                  {u"disLikedBy"_s, fs::arrayRemove({userId})},
                  {feedbackPath(userId), QVariantMap{{u"tags"_s, QVariantList()}, {u"comment"_s, optionalText(feedbackComment)}}},
                  {u"updatedAt"_s, fs::serverTimestamp()}};
    } else {
        fields = {{u"likedBy"_s, fs::arrayRemove({userId})}, {feedbackPath(userId), fs::deleteField()}};
    }
    // The update fails when the message document does not exist.
    co_await messageDoc(owner, threadId, chatId).update(fields);
}

QCoro::Task<> ChatService::toggleDislike(QString chatId, bool disliked, QString threadId, QString userId,
                                         std::optional<QString> feedbackComment, std::optional<QStringList> tags,
                                         QString ownerId) {
    const QString owner = ownerId.isEmpty() ? userId : ownerId;
    QVariantMap fields;
    if (disliked) {
        QVariant tagList;
        // With no tags given, the stored tags value is an invalid QVariant rather than an empty
        // list.
        if (tags) tagList = QVariantList(tags->cbegin(), tags->cend());
        fields = {{u"disLikedBy"_s, fs::arrayUnion({userId})},
                  {u"likedBy"_s, fs::arrayRemove({userId})},
                  {feedbackPath(userId), QVariantMap{{u"tags"_s, tagList}, {u"comment"_s, optionalText(feedbackComment)}}},
                  {u"updatedAt"_s, fs::serverTimestamp()}};
    } else {
        fields = {{u"disLikedBy"_s, fs::arrayRemove({userId})}, {feedbackPath(userId), fs::deleteField()}};
    }
    co_await messageDoc(owner, threadId, chatId).update(fields);
}

QCoro::Task<bool> ChatService::togglePinThread(QString userId, QString threadId, bool currentPinState) {
    // The new state comes from the caller's value, not from the store: passing true always writes
    // false.
    const bool pinned = !currentPinState;
    const QVariantMap step = {{u"isPinned"_s, pinned}};
    co_await firestore().doc(threadPath(userId, threadId)).update(step);
    co_return pinned;
}

QCoro::Task<> ChatService::renameThread(QString userId, QString threadId, QString newTitle) {
    const QString title = newTitle.trimmed();
    // A title of only spaces is ignored and nothing is written.
    if (title.isEmpty()) co_return;
    const QVariantMap step = {{u"title"_s, title}, {u"titleLowercase"_s, title.toLower()},
                              {u"titleWords"_s, titleWordsValue(title)}};
    co_await firestore().doc(threadPath(userId, threadId)).update(step);
}

kit::Stream<fs::QuerySnapshot> ChatService::getRecentThreads(QString userId) {
    // Searches every threads collection for threads the user owns or belongs to that are not
    // incognito. They are sorted by isPinned and then createdAt, and capped at
    // kRecentThreadsLimit.
    const fs::Query query = firestore()
                                .collectionGroup(u"threads"_s)
                                .where(fs::Filter::and_({fs::Filter::or_({fs::Filter(u"userId"_s, fs::Op::isEqualTo, userId),
                                                                          fs::Filter(u"members"_s, fs::Op::arrayContains, userId)}),
                                                         fs::Filter(u"isIncognito"_s, fs::Op::isEqualTo, false)}))
                                .orderBy(u"isPinned"_s, true)
                                .orderBy(u"createdAt"_s, true)
                                .limit(kRecentThreadsLimit);
    // The result is a live stream of query snapshots rather than a single read.
    return live_query::snapshots(query);
}

QCoro::Task<> ChatService::publishThread(QString userId, QString threadId) {
    const QVariantMap step = {{u"isPublic"_s, true}, {u"permission"_s, u"public"_s}};
    co_await firestore().doc(threadPath(userId, threadId)).update(step);
}

// Unlike publishThread, failures here are logged and swallowed.
QCoro::Task<> ChatService::makeThreadPublic(QString userId, QString threadId) {
    try {
        co_await publishThread(userId, threadId);
    } catch (...) {
        qCDebug(lcChatService).noquote() << u"Failed to make thread public: "_s + kit::Error::current().text();
    }
}

// The answer depends only on the prompt text.
QString ChatService::getAfrocentricResponse(const QString& prompt) { return cannedAnswerFor(prompt); }

QCoro::Task<> ChatService::triggerVornixResponse(QString ownerId, QString threadId, QString chatId, QString prompt) {
    const fs::DocumentReference doc = messageDoc(ownerId, threadId, chatId);
    // The kind of answer is decided from the prompt before any write.
    const RegeneratedKind kind = regeneratedKindFor(prompt);

    try {
        // timesRegenerated goes up by one, and reactions, feedback, media and speech are removed,
        // so nothing from the old answer carries over.
        const QVariantMap reset = {{u"timesRegenerated"_s, fs::increment(1)},
                                   {u"likedBy"_s, fs::deleteField()},
                                   {u"disLikedBy"_s, fs::deleteField()},
                                   {u"feedback"_s, fs::deleteField()},
                                   {u"feedbackTags"_s, fs::deleteField()},
                                   {u"feedbackComment"_s, fs::deleteField()},
                                   {u"mediaUrl"_s, fs::deleteField()},
                                   {u"generatedImage"_s, fs::deleteField()},
                                   {u"generatedVideo"_s, fs::deleteField()},
                                   // the stored speech is of the old answer
                                   {u"audioUrls"_s, fs::deleteField()},
                                   {u"updatedAt"_s, fs::serverTimestamp()}};
        co_await doc.update(reset);
    } catch (...) {
        // The reset is best effort: the new answer is written either way.
        qCDebug(lcChatService).noquote() << u"Regeneration reset failed: "_s + kit::Error::current().text();
    }

    // The picture path writes a "generating" placeholder, waits, looks up a stock picture's URL,
    // writes the finished message and then shows a local notification.
    if (kind == RegeneratedKind::Picture) {
        const QVariantMap placeholder = {{u"text"_s, u"Generating Afrocentric high-fidelity masterpiece..."_s},
                                         {u"isImage"_s, true},
                                         {u"isVideo"_s, false},
                                         {u"status"_s, u"generating"_s}};
        // Unlike the reset, a failed write from here on reaches the caller.
        co_await doc.update(placeholder);
        kit::detach(PresenceService::logEvent(u"generate_image"_s, {{u"userId"_s, ownerId}, {u"prompt"_s, prompt}}));
        // The wait is a fixed 4000 ms.
        co_await kit::delay(4000);
        const QString picturePath = regeneratedPictureFor(prompt);
        const QString picture = co_await stockMediaUrl(picturePath);
        // mediaUrl and generatedImage get the same URL.
        const QVariantMap finished = {{u"mediaUrl"_s, picture},
                                      {u"generatedImage"_s, picture},
                                      {u"status"_s, u"completed"_s},
                                      {u"text"_s, QString(u"Here is your Afrocentric generated artwork: "_s + quoted(prompt))}};
        co_await doc.update(finished);
        // The notification carries the thread and message ids and the picture's URL.
        FCMService::showForegroundNotification(u"🎨 Vornix Masterpiece Ready!"_s,
                                               u"Your Afrocentric generated artwork is ready: "_s + quoted(prompt),
                                               threadId, chatId, picture);
        co_return;
    }
    if (kind == RegeneratedKind::Video) {
        const QVariantMap placeholder = {{u"text"_s, u"Scribing African cinema presentation..."_s},
                                         {u"isImage"_s, false},
                                         {u"isVideo"_s, true},
                                         {u"status"_s, u"generating"_s}};
        co_await doc.update(placeholder);
        kit::detach(PresenceService::logEvent(u"generate_video"_s, {{u"userId"_s, ownerId}, {u"prompt"_s, prompt}}));
        // The wait is a fixed 5000 ms, and then the two stock URLs are looked up one after the
        // other.
        co_await kit::delay(5000);
        const QString videoPath = regenerated_media::kSampleVideo;
        const QString video = co_await stockMediaUrl(videoPath);
        const QString bannerPath = regenerated_media::kVideoBannerPicture;
        const QString banner = co_await stockMediaUrl(bannerPath);
        const QVariantMap finished = {{u"mediaUrl"_s, video},
                                      {u"generatedVideo"_s, video},
                                      {u"status"_s, u"completed"_s},
                                      {u"text"_s, QString(u"Here is your premium cinema rendering: "_s + quoted(prompt))}};
        co_await doc.update(finished);
        // The banner shows a still picture, never the video itself.
        FCMService::showForegroundNotification(u"🎬 Vornix Video Completed!"_s,
                                               u"Here is your premium cinema rendering: "_s + quoted(prompt), threadId,
                                               chatId, banner);
        co_return;
    }

    // The text path writes a canned answer, one word at a time.
    const QString answer = getAfrocentricResponse(prompt);
    // The text is cleared and the status set to "streaming" before the first word is written.
    const QVariantMap streaming = {{u"text"_s, QString()}, {u"isImage"_s, false}, {u"isVideo"_s, false}, {u"status"_s, u"streaming"_s}};
    co_await doc.update(streaming);
    const QStringList words = answer.split(u' ');
    QString typed;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // The pauses cycle through 60, 80 and 100 ms: word 0 waits 60, word 1 waits 80, word 2
        // waits 100 and word 3 waits 60 again.
        const int pauseMs = 60 + 20 * int(i % 3);
        co_await kit::delay(pauseMs);
        typed += words[i] + u' ';
        // Each write carries the whole text so far, with the trailing space trimmed. "Hi there"
        // writes "Hi" and then "Hi there".
        const QVariantMap grown = {{u"text"_s, typed.trimmed()}};
        co_await doc.update(grown);
    }
    const QVariantMap completed = {{u"status"_s, u"completed"_s}};
    // "completed" is written only after the last word. An empty answer splits into one empty word,
    // so one empty text is written first.
    co_await doc.update(completed);
}
