#include "docstore/access_rules.h"

#include "docstore/error.h"
#include "docstore/value.h"

using namespace Qt::StringLiterals;

namespace docstore {

namespace {

const QString kUsers = u"users"_s;
const QString kThreads = u"threads"_s;
const QString kChats = u"chats"_s;

[[noreturn]] void deny(const QString& what) {
    throw Error(ErrorCode::PermissionDenied, u"Missing or insufficient permissions: "_s + what);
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

enum class Guarantee { Owner, Member, Public, Author };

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
                case Guarantee::Public:
                    ok = ok || (f == u"isPublic"_s && c.op == FilterOp::Equal && c.value.metaType().id() == QMetaType::Bool && c.value.toBool());
                    break;
                case Guarantee::Author:
                    ok = ok || (f == u"authorId"_s && c.op == FilterOp::Equal && c.value.metaType().id() == QMetaType::QString && c.value.toString() == uid);
                    break;
                }
            }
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
    if (isThreadOrChat(path)) {
        const std::optional<QVariantMap> thread = path.size() == 4 ? data : load(threadPath(path));
        if (thread && (listHasText(*thread, u"members"_s, auth.uid) || fieldIsTrue(*thread, u"isPublic"_s)))
            return ReadAccess::Full;
        // One's own messages stay readable (they are what a query on authorId returns).
        if (path.size() == 6 && data && fieldIsText(*data, u"authorId"_s, auth.uid)) return ReadAccess::Full;
    }
    return ReadAccess::Denied;
}

void AccessRules::checkWrite(const AuthContext& auth, const ResourcePath& path, const std::optional<QVariantMap>& before,
                             const std::optional<QVariantMap>& after, const Loader& load) {
    if (auth.isAdmin()) return;
    const QString where = path.toString();
    if (!auth.isSignedIn()) deny(where);

    if (path.size() == 2 && path.segment(0) == u"feedbacks"_s) {
        // Feedback can only be handed in, in the sender's own name; never changed or read back.
        if (before || !after || !fieldIsText(*after, u"authorId"_s, auth.uid)) deny(where);
        return;
    }
    if (path.segment(0) != kUsers) deny(where);  // catalogues, Analytics and the rest are read-only
    // Collection-group queries on "threads" and "chats" are allowed by what their filters
    // guarantee, which only the rules of users/{o}/threads/{t}[/chats/{c}] back up: documents of
    // those collection ids live nowhere else.
    const QString collectionId = path.segment(path.size() - 2);
    if ((collectionId == kThreads || collectionId == kChats) && !isThreadOrChat(path)) deny(where);

    const QString owner = path.segment(1);
    if (owner == auth.uid) {
        if (!isKnownOwnPath(path)) deny(where);
        // A thread names its owner, so that "userId == me" in a query means "mine".
        if (path.size() == 4 && path.segment(2) == kThreads && after && after->contains(u"userId"_s) &&
            !fieldIsText(*after, u"userId"_s, owner))
            deny(where);
        return;
    }
    if (!isThreadOrChat(path)) deny(where);

    if (path.size() == 4) {
        // Members change the thread they belong to, but cannot create, delete or re-own it.
        if (!before || !after || !listHasText(*before, u"members"_s, auth.uid)) deny(where);
        if (!sameField(*before, *after, u"userId"_s)) deny(where);
        return;
    }
    const std::optional<QVariantMap> thread = load(threadPath(path));
    if (!thread || !listHasText(*thread, u"members"_s, auth.uid)) deny(where);
    // A message keeps its author; a member writes new messages only in their own name.
    if (after && after->contains(u"authorId"_s)) {
        if (before ? !sameField(*before, *after, u"authorId"_s) : !fieldIsText(*after, u"authorId"_s, auth.uid))
            deny(where);
    }
}

void AccessRules::checkQuery(const AuthContext& auth, const QueryPlan& plan, const Loader& load) {
    if (auth.isAdmin()) return;
    const QString what = plan.isGroup() ? u"collection group "_s + plan.collectionId() : plan.parent().toString();
    if (!plan.isGroup() && plan.parent().size() == 1 && isCatalogue(plan.parent().segment(0))) return;
    if (!auth.isSignedIn()) deny(what);

    if (plan.isGroup()) {
        if (plan.collectionId() == kThreads &&
            everyDisjunctHas(plan, auth.uid, {Guarantee::Owner, Guarantee::Member, Guarantee::Public}))
            return;
        if (plan.collectionId() == kChats && everyDisjunctHas(plan, auth.uid, {Guarantee::Author})) return;
        deny(what);
    }

    const ResourcePath& parent = plan.parent();
    if (parent.segment(0) != kUsers || parent.size() < 3) deny(what);
    if (parent.segment(1) == auth.uid) return;
    if (parent.size() == 3 && parent.segment(2) == kThreads &&
        everyDisjunctHas(plan, auth.uid, {Guarantee::Owner, Guarantee::Member, Guarantee::Public}))
        return;
    if (parent.size() == 5 && parent.segment(2) == kThreads && parent.segment(4) == kChats) {
        const std::optional<QVariantMap> thread = load(threadPath(parent));
        if (thread && (listHasText(*thread, u"members"_s, auth.uid) || fieldIsTrue(*thread, u"isPublic"_s))) return;
        if (everyDisjunctHas(plan, auth.uid, {Guarantee::Author})) return;
    }
    deny(what);
}

}  // namespace docstore
