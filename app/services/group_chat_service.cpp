/*
 * Creates and edits conversation documents under users/<owner>/threads, and lets the signed-in
 * user join a group by invite code. Member writes go through addSelf, which uses arrayUnion to add
 * both the uid and a memberEntry map carrying the code. join first treats the code as a thread id,
 * because linkState gives the thread id as the code when none is stored. Only then does it search
 * for a thread whose live link carries the code. Errors reach the caller, except those join
 * catches so it can try its next path.
 */
#include "services/group_chat_service.h"

#include "kit/async/error.h"
#include "utils/search_keywords.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "services/auth_service.h"
#include "services/signed_in_user.h"
#include "utils/invite_links.h"

#include <QDateTime>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

Q_LOGGING_CATEGORY(lcGroupChat, "vornix.group_chat")

namespace {

fs::FirebaseFirestore& firestore() { return fs::FirebaseFirestore::instance(); }

// For example, owner u1 and thread t9 give users/u1/threads/t9.
QString threadPath(const QString& owner, const QString& threadId) { return u"users/%1/threads/%2"_s.arg(owner, threadId); }

// A missing or non-list members field yields an empty list, so the answer is false.
bool isMember(const QVariantMap& thread, const QString& uid) {
    for (const QVariant& m : thread.value(u"members"_s).toList())
        if (m.toString() == uid) return true;
    return false;
}

// The arguments are taken by value so they stay alive across the co_await suspension.
QCoro::Task<> addSelf(QString path, QString code, QString uid) {
    QVariantMap entry = GroupChatService::memberEntry(uid);
    entry.insert(u"inviteCode"_s, code);   // the rules let a joiner in only with the link's current code
    // arrayUnion adds only values not yet in the array, so a uid already in members is not
    // repeated.
    const QVariantMap fields = {{u"members"_s, fs::arrayUnion({uid})}, {u"memberDetails"_s, fs::arrayUnion({entry})}};
    co_await firestore().doc(path).update(fields);
}

// This is the message a caller sees for both refusals in join.
[[noreturn]] void refuse() { throw std::runtime_error("This group chat link is no longer valid"); }

}  // namespace

QVariantMap GroupChatService::memberEntry(const QString& userId) {
    QString name, email, avatar;
    if (const auto user = AuthService::getUser()) {
        email = user->email;
        avatar = user->photoURL;
        // Without a display name, the part of the email before @ is used. With no signed-in user
        // every field stays empty and the name becomes Group Member.
        name = !user->displayName.isEmpty() ? user->displayName : user->email.section(u'@', 0, 0);
    }
    if (name.isEmpty()) name = u"Group Member"_s;
    return {{u"uid"_s, userId},
            {u"name"_s, name},
            {u"email"_s, email},
            {u"avatar"_s, avatar},
            {u"joinedAt"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s)}};
}

QCoro::Task<QString> GroupChatService::createPrivateChat(QString userId) {
    // A private chat stores no members or memberDetails and is marked incognito.
    const QVariantMap data = {{u"userId"_s, userId},           {u"title"_s, u"Private Chat"_s},
                              {u"isGroup"_s, false},           {u"isIncognito"_s, true},
                              {u"isPinned"_s, false},          {u"createdAt"_s, fs::serverTimestamp()},
                              {u"updatedAt"_s, fs::serverTimestamp()}};
    const fs::DocumentReference doc = co_await firestore().collection(u"users/%1/threads"_s.arg(userId)).add(data);
    co_return doc.id();
}

QCoro::Task<QString> GroupChatService::createGroupChat(QString userId) {
    // The creator is the only member. Its uid is userId, while the name, email and avatar come
    // from AuthService's current user through memberEntry.
    const QVariantMap data = {{u"userId"_s, userId},
                              {u"title"_s, u"New Group Chat"_s},
                              {u"titleLowercase"_s, u"new group chat"_s},
                              {u"titleWords"_s, titleWordsValue(u"New Group Chat"_s)},
                              {u"firstPrompt"_s, QString()},
                              {u"files"_s, QVariant()},
                              {u"isPinned"_s, false},
                              {u"isGroup"_s, true},
                              {u"members"_s, QVariantList{userId}},
                              {u"memberDetails"_s, QVariantList{memberEntry(userId)}},
                              {u"isPublic"_s, false},
                              {u"isIncognito"_s, false},
                              {u"permission"_s, u"private"_s},
                              {u"createdAt"_s, fs::serverTimestamp()},
                              {u"updatedAt"_s, fs::serverTimestamp()}};
    const fs::DocumentReference doc = co_await firestore().collection(u"users/%1/threads"_s.arg(userId)).add(data);
    co_return doc.id();
}

QCoro::Task<GroupChatService::LinkState> GroupChatService::linkState(QString ownerId, QString threadId) {
    const fs::DocumentSnapshot doc = co_await firestore().doc(threadPath(ownerId, threadId)).get();
    LinkState state{threadId, false};
    const QString stored = doc.data().value(u"inviteCode"_s).toString();
    // Without a stored code the thread id stands as the code, which is why join first tries the
    // code as a thread id.
    if (!stored.isEmpty()) state.code = stored;
    // A missing linkDeleted reads as false.
    state.deleted = doc.data().value(u"linkDeleted"_s).toBool();
    co_return state;
}

QCoro::Task<QString> GroupChatService::resetLink(QString ownerId, QString threadId) {
    const QString code = newInviteCode();
    // This also makes the thread public and clears linkDeleted, so a deleted link comes back
    // carrying the new code.
    const QVariantMap fields = {{u"inviteCode"_s, code}, {u"isPublic"_s, true}, {u"permission"_s, u"public"_s},
                                {u"linkDeleted"_s, false}};
    co_await firestore().doc(threadPath(ownerId, threadId)).update(fields);
    co_return code;
}

QCoro::Task<> GroupChatService::deleteLink(QString ownerId, QString threadId) {
    // The stored inviteCode stays; join's search passes over this thread because linkDeleted is
    // true.
    const QVariantMap fields = {{u"isPublic"_s, false}, {u"permission"_s, u"private"_s}, {u"linkDeleted"_s, true}};
    co_await firestore().doc(threadPath(ownerId, threadId)).update(fields);
}

QCoro::Task<> GroupChatService::convertToGroup(QString userId, QString threadId) {
    // The path is under userId, so only the user's own thread is converted. userId joins members
    // without a memberDetails entry.
    const QVariantMap fields = {{u"isGroup"_s, true}, {u"isPublic"_s, true}, {u"permission"_s, u"public"_s},
                                {u"members"_s, fs::arrayUnion({userId})}};
    co_await firestore().doc(threadPath(userId, threadId)).update(fields);
}

QCoro::Task<QString> GroupChatService::join(QString code, QString ownerId) {
    const QString uid = signedInUserId();
    // This is checked before any read, so an empty id or code never reaches the store.
    if (uid.isEmpty() || code.isEmpty() || ownerId.isEmpty()) refuse();
    const bool owner = ownerId == uid;

    // The thread of that id: its owner or a member goes in as they are; anyone else joins with its
    // current code.
    const QString byId = threadPath(ownerId, code);
    try {
        const fs::DocumentSnapshot doc = co_await firestore().doc(byId).get();
        // An owner or an existing member gets the code back, which here equals the thread id, with
        // no write.
        if (doc.exists() && (owner || isMember(doc.data(), uid))) co_return code;
    } catch (...) {
        // Not readable to someone who is not a member yet.
    }
    // An owner never adds themselves; if their thread of that id is absent, they fall through to
    // the search.
    if (!owner) {
        try {
            co_await addSelf(byId, code, uid);
            co_return code;
        } catch (...) {
            // A write the store turns down is only logged, and the search below gets its turn.
            qCDebug(lcGroupChat).noquote() << "Group chat: no group of that id takes the code: " + kit::Error::current().text();
        }
    }

    // Else the group whose live link carries the code.
    const fs::QuerySnapshot found = co_await firestore()
                                        .collection(u"users/%1/threads"_s.arg(ownerId))
                                        .where(u"inviteCode"_s, fs::Op::isEqualTo, code)
                                        .where(u"linkDeleted"_s, fs::Op::isEqualTo, false)
                                        .limit(1)
                                        .get();
    if (found.empty()) refuse();
    const fs::DocumentSnapshot& thread = found.docs().first();
    // The owner and existing members pass without a write; anyone else is added along with the
    // code.
    if (!owner && !isMember(thread.data(), uid)) {
        const QString path = threadPath(ownerId, thread.id());
        co_await addSelf(path, code, uid);
    }
    // This answers the found thread's id, not the code, since the two differ once resetLink has
    // stored a new code.
    co_return thread.id();
}
