#include "docstore/access_rules.h"

#include "docstore/error.h"
#include "docstore/value.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRules, "vornix.docstore.rules", QtInfoMsg)

namespace docstore {

namespace {

const QString kUsers = u"users"_s;
const QString kThreads = u"threads"_s;
const QString kChats = u"chats"_s;

// One wording for every refusal: the message reaches the screens, and a document path names the
// owner's uid, which is nobody else's business. The path goes to the debug log instead.
[[noreturn]] void deny(const QString& what) {
    qCDebug(lcRules).noquote() << "Refused:" << what;
    throw Error(ErrorCode::PermissionDenied, AccessRules::kRefused);
}

bool listHasText(const QVariantMap& data, const QString& field, const QString& text) {
    const QVariant v = data.value(field);
    if (v.metaType().id() != QMetaType::QVariantList) return false;
    for (const QVariant& e : *static_cast<const QVariantList*>(v.constData()))
        if (e.metaType().id() == QMetaType::QString && e.toString() == text) return true;
    return false;
}

bool fieldIsText(const QVariantMap& data, const QString& field, const QString& text) {
    const QVariant v = data.value(field);
    return v.metaType().id() == QMetaType::QString && v.toString() == text;
}

bool fieldIsTrue(const QVariantMap& data, const QString& field) {
    const QVariant v = data.value(field);
    return v.metaType().id() == QMetaType::Bool && v.toBool();
}

bool sameField(const QVariantMap& a, const QVariantMap& b, const QString& field) {
    const bool inA = a.contains(field), inB = b.contains(field);
    if (inA != inB) return false;
    return !inA || valuesIdentical(a.value(field), b.value(field));
}

QString threadPath(const ResourcePath& p) { return p.segment(0) + u'/' + p.segment(1) + u'/' + p.segment(2) + u'/' + p.segment(3); }

// users/{owner}/threads/{id} (4) or users/{owner}/threads/{id}/chats/{id} (6)
bool isThreadOrChat(const ResourcePath& p) {
    return p.size() >= 4 && p.segment(0) == kUsers && p.segment(2) == kThreads &&
           (p.size() == 4 || (p.size() == 6 && p.segment(4) == kChats));
}

// users/{owner}/threads/support and its messages: the conversation with support. Only the backend's
// functions write it (a user could otherwise forge the agent's answers or the acceptance, or open
// the thread to others through `members` or `isPublic`); only its owner reads it.
bool isSupportTree(const ResourcePath& p) { return isThreadOrChat(p) && p.segment(3) == u"support"_s; }

// What a user's own tree holds: the profile, threads with their messages, projects, sign-in sessions
// and notebooks with their sources. Nothing else may be written there: what no one knows of, no
// export shows and no account deletion removes.
bool isKnownOwnPath(const ResourcePath& p) {
    if (p.size() == 2) return true;
    const QString& collection = p.segment(2);
    if (p.size() == 4)
        return collection == kThreads || collection == u"projects"_s || collection == u"sessions"_s ||
               collection == u"notebooks"_s;
    if (p.size() == 6)
        return (collection == kThreads && p.segment(4) == kChats) ||
               (collection == u"notebooks"_s && p.segment(4) == u"sources"_s);
    return false;
}


// ---- thread membership ------------------------------------------------------------------------------
// Membership is the boundary of a group: the owner and the current members read and write it; people
// join only themselves, with the link's current code; a member changes only what the thread menus
// write, and leaves only themself. These helpers take the thread document as it is stored.

QStringList textList(const QVariantMap& data, const QString& field) {
    QStringList out;
    const QVariant v = data.value(field);
    if (v.metaType().id() != QMetaType::QVariantList) return out;
    for (const QVariant& e : *static_cast<const QVariantList*>(v.constData()))
        if (e.metaType().id() == QMetaType::QString) out.append(e.toString());
    return out;
}

QVariantList listOf(const QVariantMap& data, const QString& field) {
    const QVariant v = data.value(field);
    return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QString entryUid(const QVariant& entry) {
    if (entry.metaType().id() != QMetaType::QVariantMap) return {};
    const QVariant uid = static_cast<const QVariantMap*>(entry.constData())->value(u"uid"_s);
    return uid.metaType().id() == QMetaType::QString ? uid.toString() : QString();
}

// A thread reaches its members; a one-to-one thread made public reaches anyone signed in. A group
// never opens to non-members through its flags: its link is how people come in.
bool threadReadableBy(const QVariantMap& thread, const QString& uid) {
    if (listHasText(thread, u"members"_s, uid)) return true;
    return fieldIsTrue(thread, u"isPublic"_s) && !fieldIsTrue(thread, u"isGroup"_s);
}

// The code a group's link carries now: the one its last reset stored, else the thread's id.
QString currentInviteCode(const QString& threadId, const QVariantMap& thread) {
    const QVariant code = thread.value(u"inviteCode"_s);
    if (code.metaType().id() == QMetaType::QString && !code.toString().isEmpty()) return code.toString();
    return threadId;
}

QSet<QString> changedFields(const QVariantMap& before, const QVariantMap& after) {
    QSet<QString> out;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (!sameField(before, after, it.key())) out.insert(it.key());
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        if (!before.contains(it.key())) out.insert(it.key());
    return out;
}

bool within(const QSet<QString>& changed, std::initializer_list<QString> allowed) {
    const QSet<QString> set(allowed);
    for (const QString& f : changed)
        if (!set.contains(f)) return false;
    return true;
}

// The entries of the thread menus a member may use: rename and pin, each changing only its own
// fields. The invitation link is the owner's alone: a member who could reset it could re-open a group
// the owner closed, with a code of their choosing.
bool isMemberMenuWrite(const QVariantMap& before, const QVariantMap& after) {
    const QSet<QString> changed = changedFields(before, after);
    if (changed.isEmpty()) return true;
    if (within(changed, {u"title"_s, u"titleLowercase"_s, u"titleWords"_s}))
        return after.value(u"title"_s).metaType().id() == QMetaType::QString &&
               (!after.contains(u"titleLowercase"_s) || after.value(u"titleLowercase"_s).metaType().id() == QMetaType::QString) &&
               (!after.contains(u"titleWords"_s) || listOf(after, u"titleWords"_s).size() == textList(after, u"titleWords"_s).size());
    if (within(changed, {u"isPinned"_s})) return after.value(u"isPinned"_s).metaType().id() == QMetaType::Bool;
    return false;
}

// Joining: a signed-in user adds themself to a group's `members`, with one `memberDetails` entry of
// their own that names the link's current code; the link must not have been deleted.
bool isSelfJoin(const QString& uid, const QString& threadId, const QVariantMap& before, const QVariantMap& after) {
    if (!fieldIsTrue(before, u"isGroup"_s) || fieldIsTrue(before, u"linkDeleted"_s)) return false;
    if (listHasText(before, u"members"_s, uid)) return false;
    if (!within(changedFields(before, after), {u"members"_s, u"memberDetails"_s})) return false;
    if (textList(after, u"members"_s) != textList(before, u"members"_s) + QStringList{uid}) return false;
    if (listOf(before, u"members"_s).size() != textList(before, u"members"_s).size()) return false;
    const QVariantList was = listOf(before, u"memberDetails"_s);
    const QVariantList now = listOf(after, u"memberDetails"_s);
    if (now.size() != was.size() + 1) return false;
    for (qsizetype i = 0; i < was.size(); ++i)
        if (!valuesIdentical(was.at(i), now.at(i))) return false;
    const QVariant own = now.last();
    if (entryUid(own) != uid) return false;
    const QVariant code = own.toMap().value(u"inviteCode"_s);
    return code.metaType().id() == QMetaType::QString && code.toString() == currentInviteCode(threadId, before);
}

// Leaving by oneself: one's own id goes from `members` and one's own entries from `memberDetails`.
bool isSelfLeave(const QString& uid, const QVariantMap& before, const QVariantMap& after) {
    if (!listHasText(before, u"members"_s, uid)) return false;
    if (!within(changedFields(before, after), {u"members"_s, u"memberDetails"_s})) return false;
    QStringList rest = textList(before, u"members"_s);
    rest.removeAll(uid);
    if (textList(after, u"members"_s) != rest || listOf(after, u"members"_s).size() != rest.size()) return false;
    QVariantList details;
    for (const QVariant& e : listOf(before, u"memberDetails"_s))
        if (entryUid(e) != uid) details.append(e);
    const QVariantList now = listOf(after, u"memberDetails"_s);
    if (now.size() != details.size()) return false;
    for (qsizetype i = 0; i < now.size(); ++i)
        if (!valuesIdentical(now.at(i), details.at(i))) return false;
    return true;
}

// The owner may take people out of their thread, but never put anyone else in: a member is someone
// who joined with the link.
bool ownerAddsNobodyElse(const QString& owner, const std::optional<QVariantMap>& before, const QVariantMap& after) {
    QSet<QString> known{owner};
    if (before) {
        for (const QString& m : textList(*before, u"members"_s)) known.insert(m);
        for (const QVariant& e : listOf(*before, u"memberDetails"_s)) known.insert(entryUid(e));
    }
    if (listOf(after, u"members"_s).size() != textList(after, u"members"_s).size()) return false;
    for (const QString& m : textList(after, u"members"_s))
        if (!known.contains(m)) return false;
    for (const QVariant& e : listOf(after, u"memberDetails"_s))
        if (!known.contains(entryUid(e))) return false;
    return true;
}

// A message belongs to its `authorId`; one without it belongs to the thread's owner.
QString messageAuthor(const QVariantMap& message, const QString& owner) {
    const QVariant a = message.value(u"authorId"_s);
    return a.metaType().id() == QMetaType::QString && !a.toString().isEmpty() ? a.toString() : owner;
}

bool isAssistantAnswer(const QVariantMap& message) { return fieldIsText(message, u"role"_s, u"Assistant"_s); }

// The feedback a reader gives on a message is kept under their uid in `feedback`; a reader changes
// their own entry and nobody else's.
bool changesOnlyOwnFeedback(const QString& uid, const QVariantMap& before, const QVariantMap& after) {
    const QVariant was = before.value(u"feedback"_s), now = after.value(u"feedback"_s);
    const auto isMapOrAbsent = [](const QVariant& v) { return !v.isValid() || v.metaType().id() == QMetaType::QVariantMap; };
    if (!isMapOrAbsent(was) || !isMapOrAbsent(now)) return false;
    const QVariantMap a = was.toMap(), b = now.toMap();
    QSet<QString> keys;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) keys.insert(it.key());
    for (auto it = b.constBegin(); it != b.constEnd(); ++it) keys.insert(it.key());
    for (const QString& k : keys)
        if (k != uid && !sameField(a, b, k)) return false;
    const QVariant own = b.value(uid);
    return isMapOrAbsent(own);
}

// What the holder of a message (its author; for an answer the thread's owner) may do to the feedback
// of others: leave it or take it away (a regenerated answer starts without any), never write it.
bool othersFeedbackKeptOrRemoved(const QString& uid, const QVariantMap& before, const QVariantMap& after) {
    if (sameField(before, after, u"feedback"_s)) return true;
    const QVariant now = after.value(u"feedback"_s);
    if (now.isValid() && !now.isNull() && now.metaType().id() != QMetaType::QVariantMap) return false;
    const QVariantMap a = before.value(u"feedback"_s).toMap(), b = now.toMap();
    for (auto it = b.constBegin(); it != b.constEnd(); ++it)
        if (it.key() != uid && !(a.contains(it.key()) && valuesIdentical(a.value(it.key()), it.value()))) return false;
    return true;
}

// A reader marks a message liked or disliked, and gives feedback on it, in their own name only.
bool isOwnMark(const QString& uid, const QVariantMap& before, const QVariantMap& after) {
    const QSet<QString> changed = changedFields(before, after);
    if (!within(changed, {u"likedBy"_s, u"disLikedBy"_s, u"feedback"_s, u"updatedAt"_s})) return false;
    for (const QString& field : {u"likedBy"_s, u"disLikedBy"_s}) {
        const QStringList wasList = textList(before, field), nowList = textList(after, field);
        const QSet<QString> was(wasList.cbegin(), wasList.cend());
        const QSet<QString> now(nowList.cbegin(), nowList.cend());
        if (listOf(after, field).size() != textList(after, field).size()) return false;
        for (const QString& u : (was - now) + (now - was))
            if (u != uid) return false;
    }
    return !changed.contains(u"feedback"_s) || changesOnlyOwnFeedback(uid, before, after);
}

// Writing a message of a thread the caller may write in. Who a message is from is fixed when it is
// made and never changes: a client makes only a person's message in their own name (`authorId` and
// `sender` the caller's uid, the user role); the assistant's answers come from the backend. A
// person's message is changed (or deleted) by its author; an answer by the thread's owner, who
// regenerates it; any other reader only marks it.
bool messageWriteAllowed(const QString& uid, const QString& owner, const std::optional<QVariantMap>& before,
                         const std::optional<QVariantMap>& after) {
    if (!before)
        return after && fieldIsText(*after, u"authorId"_s, uid) && fieldIsText(*after, u"sender"_s, uid) &&
               fieldIsText(*after, u"role"_s, u"User"_s);
    const bool holder = isAssistantAnswer(*before) ? uid == owner : messageAuthor(*before, owner) == uid;
    if (holder)
        return !after || (sameField(*before, *after, u"authorId"_s) && sameField(*before, *after, u"sender"_s) &&
                          sameField(*before, *after, u"role"_s) && othersFeedbackKeptOrRemoved(uid, *before, *after));
    return after && isOwnMark(uid, *before, *after);
}

// The message fields that name media a screen loads: a client may set them only to download URLs of
// this installation's storage (or clear them). Anything else would be fetched, or read from the
// viewer's own disk, on the screen of everyone in the thread.
bool mediaFieldsAllowed(const QVariantMap& before, const QVariantMap& after, const AccessRules::UrlCheck& stored) {
    const auto urlOk = [&](const QVariant& v) {
        if (!v.isValid() || v.isNull()) return true;
        if (v.metaType().id() != QMetaType::QString) return false;
        const QString url = v.toString();
        return url.isEmpty() || (stored && stored(url));
    };
    for (const QString& f : {u"mediaUrl"_s, u"generatedImage"_s, u"generatedVideo"_s, u"mergedVideoUrl"_s})
        if (!sameField(before, after, f) && !urlOk(after.value(f))) return false;
    if (!sameField(before, after, u"videoScenes"_s) && after.contains(u"videoScenes"_s)) {
        const QVariant scenes = after.value(u"videoScenes"_s);
        if (!scenes.isNull() && scenes.metaType().id() != QMetaType::QVariantList) return false;
        for (const QVariant& s : scenes.toList())
            if (!urlOk(s)) return false;
    }
    if (!sameField(before, after, u"files"_s) && after.contains(u"files"_s)) {
        const QVariant files = after.value(u"files"_s);
        if (!files.isNull() && files.metaType().id() != QMetaType::QVariantList) return false;
        for (const QVariant& f : files.toList()) {
            if (f.metaType().id() != QMetaType::QVariantMap) return false;
            if (!urlOk(f.toMap().value(u"url"_s))) return false;
        }
    }
    if (!sameField(before, after, u"audioUrls"_s) && after.contains(u"audioUrls"_s)) {
        const QVariant audio = after.value(u"audioUrls"_s);
        if (!audio.isNull() && audio.metaType().id() != QMetaType::QVariantMap) return false;
        const QVariantMap byLocale = audio.toMap();
        for (auto it = byLocale.constBegin(); it != byLocale.constEnd(); ++it)
            if (!urlOk(it.value())) return false;
    }
    return true;
}

enum class Guarantee { Owner, Member, Author, InviteCode };

// True when every disjunct carries one of the wanted constraints for this caller.
bool everyDisjunctHas(const QueryPlan& plan, const QString& uid, std::initializer_list<Guarantee> wanted) {
    for (const auto& conj : plan.disjuncts()) {
        bool ok = false;
        for (const Condition& c : conj) {
            if (c.field.segments().size() != 1) continue;
            const QString& f = c.field.segments().first();
            for (Guarantee g : wanted) {
                switch (g) {
                case Guarantee::Owner:
                    ok = ok || (f == u"userId"_s && c.op == FilterOp::Equal && c.value.metaType().id() == QMetaType::QString && c.value.toString() == uid);
                    break;
                case Guarantee::Member:
                    ok = ok || (f == u"members"_s && c.op == FilterOp::ArrayContains && c.value.metaType().id() == QMetaType::QString && c.value.toString() == uid);
                    break;
                case Guarantee::InviteCode:
                    break;   // two conditions together: checked below
                case Guarantee::Author:
                    ok = ok || (f == u"authorId"_s && c.op == FilterOp::Equal && c.value.metaType().id() == QMetaType::QString && c.value.toString() == uid);
                    break;
                }
            }
        }
        if (!ok && std::find(wanted.begin(), wanted.end(), Guarantee::InviteCode) != wanted.end()) {
            // Finding a group by its link: an exact code of a link that is not deleted, nothing wider.
            bool code = false, live = false;
            for (const Condition& c : conj) {
                if (c.field.segments().size() != 1 || c.op != FilterOp::Equal) continue;
                const QString& f = c.field.segments().first();
                code = code || (f == u"inviteCode"_s && c.value.metaType().id() == QMetaType::QString && !c.value.toString().isEmpty());
                live = live || (f == u"linkDeleted"_s && c.value.metaType().id() == QMetaType::Bool && !c.value.toBool());
            }
            ok = code && live;
        }
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool AccessRules::isCatalogue(const QString& collectionId) {
    return collectionId == u"languages"_s || collectionId == u"cultural focus"_s || collectionId == u"image styles"_s;
}

QVariantMap AccessRules::publicProfile(const QVariantMap& profile) {
    QVariantMap out;
    for (const QString& key : {u"name"_s, u"displayName"_s, u"avatar"_s, u"photoURL"_s})
        if (profile.contains(key)) out.insert(key, profile.value(key));
    return out;
}

AccessRules::ReadAccess AccessRules::documentRead(const AuthContext& auth, const ResourcePath& path,
                                                  const std::optional<QVariantMap>& data, const Loader& load) {
    if (auth.isAdmin()) return ReadAccess::Full;
    if (path.size() == 2 && isCatalogue(path.segment(0))) return ReadAccess::Full;
    if (path.size() == 2 && path.segment(0) == u"Analytics"_s && path.segment(1) == u"Vornix"_s) return ReadAccess::Full;
    if (!auth.isSignedIn()) return ReadAccess::Denied;
    if (path.segment(0) != kUsers) return ReadAccess::Denied;
    if (path.segment(1) == auth.uid) return ReadAccess::Full;
    if (path.size() == 2) return ReadAccess::PublicProfile;
    if (isSupportTree(path)) return ReadAccess::Denied;
    if (isThreadOrChat(path)) {
        const std::optional<QVariantMap> thread = path.size() == 4 ? data : load(threadPath(path));
        if (thread && threadReadableBy(*thread, auth.uid)) return ReadAccess::Full;
        // One's own messages stay readable (they are what a query on authorId returns).
        if (path.size() == 6 && data && fieldIsText(*data, u"authorId"_s, auth.uid)) return ReadAccess::Full;
    }
    return ReadAccess::Denied;
}

void AccessRules::checkWrite(const AuthContext& auth, const ResourcePath& path, const std::optional<QVariantMap>& before,
                             const std::optional<QVariantMap>& after, const Loader& load, const UrlCheck& storedUrl) {
    if (auth.isAdmin()) return;
    const QString where = path.toString();
    if (!auth.isSignedIn()) deny(where);

    if (path.size() == 2 && path.segment(0) == u"feedbacks"_s) {
        // Feedback can only be handed in, in the sender's own name; never changed or read back.
        if (before || !after || !fieldIsText(*after, u"authorId"_s, auth.uid)) deny(where);
        return;
    }
    if (path.segment(0) != kUsers) deny(where);  // catalogues, Analytics and the rest are read-only
    if (isSupportTree(path)) deny(where);
    // Collection-group queries on "threads" and "chats" are allowed by what their filters
    // guarantee, which only the rules of users/{o}/threads/{t}[/chats/{c}] back up: documents of
    // those collection ids live nowhere else.
    const QString collectionId = path.segment(path.size() - 2);
    if ((collectionId == kThreads || collectionId == kChats) && !isThreadOrChat(path)) deny(where);

    const QString owner = path.segment(1);
    if (owner == auth.uid) {
        if (!isKnownOwnPath(path)) deny(where);
        // Sign-in sessions are the backend's record of who is signed in where: ending one must stick.
        if (path.size() == 4 && path.segment(2) == u"sessions"_s) deny(where);
        if (path.size() == 4 && path.segment(2) == kThreads && after) {
            // A thread names its owner, so that "userId == me" in a query means "mine".
            if (after->contains(u"userId"_s) && !fieldIsText(*after, u"userId"_s, owner)) deny(where);
            if (!ownerAddsNobodyElse(owner, before, *after)) deny(where);
        }
        if (isThreadOrChat(path) && path.size() == 6) {
            if (!messageWriteAllowed(auth.uid, owner, before, after)) deny(where);
            if (after && !mediaFieldsAllowed(before.value_or(QVariantMap()), *after, storedUrl)) deny(where);
        }
        return;
    }
    if (!isThreadOrChat(path)) deny(where);

    if (path.size() == 4) {
        // Others change a thread only as a member using the thread menus, by joining or by leaving;
        // nobody but the owner creates, deletes or re-owns it.
        if (!before || !after) deny(where);
        const bool member = listHasText(*before, u"members"_s, auth.uid);
        if (member && (isMemberMenuWrite(*before, *after) || isSelfLeave(auth.uid, *before, *after))) return;
        if (!member && isSelfJoin(auth.uid, path.segment(3), *before, *after)) return;
        deny(where);
    }
    const std::optional<QVariantMap> thread = load(threadPath(path));
    if (!thread || !listHasText(*thread, u"members"_s, auth.uid)) deny(where);
    if (!messageWriteAllowed(auth.uid, owner, before, after)) deny(where);
    if (after && !mediaFieldsAllowed(before.value_or(QVariantMap()), *after, storedUrl)) deny(where);
}

void AccessRules::checkQuery(const AuthContext& auth, const QueryPlan& plan, const Loader& load) {
    if (auth.isAdmin()) return;
    const QString what = plan.isGroup() ? u"collection group "_s + plan.collectionId() : plan.parent().toString();
    if (!plan.isGroup() && plan.parent().size() == 1 && isCatalogue(plan.parent().segment(0))) return;
    if (!auth.isSignedIn()) deny(what);

    if (plan.isGroup()) {
        if (plan.collectionId() == kThreads && everyDisjunctHas(plan, auth.uid, {Guarantee::Owner, Guarantee::Member}))
            return;
        if (plan.collectionId() == kChats && everyDisjunctHas(plan, auth.uid, {Guarantee::Author})) return;
        deny(what);
    }

    const ResourcePath& parent = plan.parent();
    if (parent.segment(0) != kUsers || parent.size() < 3) deny(what);
    if (parent.segment(1) == auth.uid) return;
    if (parent.size() == 5 && parent.segment(2) == kThreads && parent.segment(3) == u"support"_s) deny(what);
    if (parent.size() == 3 && parent.segment(2) == kThreads &&
        everyDisjunctHas(plan, auth.uid, {Guarantee::Owner, Guarantee::Member, Guarantee::InviteCode}))
        return;
    if (parent.size() == 5 && parent.segment(2) == kThreads && parent.segment(4) == kChats) {
        const std::optional<QVariantMap> thread = load(threadPath(parent));
        if (thread && threadReadableBy(*thread, auth.uid)) return;
        if (everyDisjunctHas(plan, auth.uid, {Guarantee::Author})) return;
    }
    deny(what);
}

}  // namespace docstore
