#include "services/search_service.h"

#include "kit/async/error.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "services/signed_in_user.h"
#include "utils/search_keywords.h"

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

namespace {

// users/{uid}/threads that the user owns or belongs to, without incognito ones.
fs::Query visibleThreads(const QString& uid) {
    return fs::FirebaseFirestore::instance()
        .collection(u"users/%1/threads"_s.arg(uid))
        .where(fs::Filter::and_({fs::Filter::or_({fs::Filter(u"userId"_s, fs::Op::isEqualTo, uid),
                                                  fs::Filter(u"members"_s, fs::Op::arrayContains, uid)}),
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
    const auto [from, to] = prefixRange(query);
    const fs::Query q = visibleThreads(uid).orderBy(u"titleLowercase"_s).startAt({from}).endAt({to}).limit(kLimit);
    const fs::QuerySnapshot snapshot = co_await q.get();
    co_return threadsOf(snapshot);
}

QCoro::Task<QList<Thread>> SearchService::getRecentThreads() {
    const QString uid = requireUser();
    const fs::Query q = visibleThreads(uid).orderBy(u"createdAt"_s, true).limit(kLimit);
    const fs::QuerySnapshot snapshot = co_await q.get();
    co_return threadsOf(snapshot);
}
