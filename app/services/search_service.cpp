#include "services/search_service.h"

#include "kit/async/error.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "services/signed_in_user.h"
#include "utils/search_keywords.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

namespace {

fs::FirebaseFirestore db() { return fs::FirebaseFirestore::instance(); }

// Every thread the user owns or has joined, wherever it lives (a joined group is in its owner's
// tree), without incognito ones: what the side bar lists.
fs::Query visibleThreads(const QString& uid) {
    return db().collectionGroup(u"threads"_s)
        .where(fs::Filter::and_({fs::Filter::or_({fs::Filter(u"userId"_s, fs::Op::isEqualTo, uid),
                                                  fs::Filter(u"members"_s, fs::Op::arrayContains, uid)}),
                                 fs::Filter(u"isIncognito"_s, fs::Op::isEqualTo, false)}));
}

// The user's own threads, in their own tree.
fs::Query ownThreads(const QString& uid) {
    return db().collection(u"users/%1/threads"_s.arg(uid))
        .where(fs::Filter::and_({fs::Filter(u"userId"_s, fs::Op::isEqualTo, uid),
                                 fs::Filter(u"isIncognito"_s, fs::Op::isEqualTo, false)}));
}

QString requireUser() {
    const QString uid = signedInUserId();
    if (uid.isEmpty()) throw kit::ErrorException(kit::Error{u"unauthenticated"_s, u"No user is signed in"_s});
    return uid;
}

QList<Thread> threadsOf(const fs::QuerySnapshot& snapshot) {
    QList<Thread> threads;
    for (const fs::DocumentSnapshot& d : snapshot.docs()) threads.append(Thread::fromJSON(d.id(), d.data()));
    return threads;
}

}  // namespace

QCoro::Task<QList<Thread>> SearchService::search(QString query) {
    const QString uid = requireUser();
    const QString lowered = query.toLower();
    QList<Thread> found;
    QSet<QString> seen;   // owner + "/" + id: ids are unique only within one owner's tree
    const auto take = [&](const fs::QuerySnapshot& snapshot, bool othersOnly) {
        for (const fs::DocumentSnapshot& d : snapshot.docs()) {
            const QVariantMap data = d.data();
            const QString owner = data.value(u"userId"_s).toString();
            if (othersOnly && owner == uid) continue;
            const QString key = owner + u'/' + d.id();
            if (seen.contains(key)) continue;
            const QString title = data.value(u"titleLowercase"_s).toString();
            if (!startsAtAWordOf(title.isEmpty() ? data.value(u"title"_s).toString() : title, lowered)) continue;
            seen.insert(key);
            found.append(Thread::fromJSON(d.id(), data));
        }
    };
    // Own threads whose title starts with the query (also those stored before titles had a word index).
    const auto [from, to] = prefixRange(query);
    const fs::Query starts = ownThreads(uid).orderBy(u"titleLowercase"_s).startAt({from}).endAt({to}).limit(kLimit);
    const fs::QuerySnapshot startSnapshot = co_await starts.get();
    take(startSnapshot, false);
    // Own threads with a word starting with the query's longest word: an index lookup, then the whole
    // query is matched at a word start.
    const QString key = titleWordKey(query);
    if (!key.isEmpty()) {
        const fs::Query words = ownThreads(uid)
                                    .where(u"titleWords"_s, fs::Op::arrayContains, key)
                                    .orderBy(u"titleLowercase"_s)
                                    .limit(kWordCandidates);
        const fs::QuerySnapshot wordSnapshot = co_await words.get();
        take(wordSnapshot, false);
    }
    // Groups joined in other people's trees: the user's own few, matched here.
    const fs::Query joined = db().collectionGroup(u"threads"_s)
                                 .where(fs::Filter::and_({fs::Filter(u"members"_s, fs::Op::arrayContains, uid),
                                                          fs::Filter(u"isIncognito"_s, fs::Op::isEqualTo, false)}))
                                 .orderBy(u"createdAt"_s, true)
                                 .limit(kJoinedGroups);
    const fs::QuerySnapshot joinedSnapshot = co_await joined.get();
    take(joinedSnapshot, true);

    std::stable_sort(found.begin(), found.end(), [](const Thread& a, const Thread& b) {
        return a.title.toLower() < b.title.toLower();
    });
    if (found.size() > kLimit) found.resize(kLimit);
    co_return found;
}

QCoro::Task<QList<Thread>> SearchService::getRecentThreads() {
    const QString uid = requireUser();
    const fs::Query q = visibleThreads(uid).orderBy(u"createdAt"_s, true).limit(kLimit);
    const fs::QuerySnapshot snapshot = co_await q.get();
    co_return threadsOf(snapshot);
}
