/*
 * Bulk operations on a user's documents: recursive deletion of collections, deletion of one
 * thread, removal of a whole account, and the export archive. The deleting functions gather Write
 * lists and commit them in slices no larger than the store's per-batch limit. Children are removed
 * before their parents. Account removal switches the store's scrubbing on for its whole run and a
 * scope guard switches it off on every exit. Export orders documents by their createdAt and
 * filters them to a half-open time range.
 */
#include "backend/functions/user_data.h"

#include "backend/functions/answer_review.h"
#include "backend/functions/plain_value.h"
#include "docstore/document_reference.h"
#include "docstore/document_store.h"
#include "docstore/field_value.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using docstore::AuthContext;
using docstore::DocumentStore;
using docstore::Query;
using docstore::Write;

namespace backend::functions {
namespace {

// Every store call in this file uses this one administrative context.
const AuthContext kAdmin = AuthContext::admin();

// One commit per slice of at most kMaxWritesPerBatch writes: with a limit of 500, 1200 writes go
// as 500, 500 and 200. The slices are separate commits, so a commit that throws leaves the earlier
// slices applied.
void commitInBatches(DocumentStore& store, const QList<Write>& writes) {
    for (qsizetype i = 0; i < writes.size(); i += DocumentStore::kMaxWritesPerBatch)
        store.commit(kAdmin, writes.mid(i, DocumentStore::kMaxWritesPerBatch));
}

// Only a value stored as docstore::Timestamp counts; a missing field or one of any other type
// gives nullopt.
std::optional<QDateTime> createdAt(const QVariantMap& data) {
    const QVariant v = data.value(u"createdAt"_s);
    if (v.metaType() != QMetaType::fromType<docstore::Timestamp>()) return std::nullopt;
    return v.value<docstore::Timestamp>().toDateTime();
}

// Documents by createdAt, those without one first (an order-by would drop them).
QList<docstore::DocumentSnapshot> byCreation(QList<docstore::DocumentSnapshot> docs) {
    // Documents without a timestamp sort before those with one, and two without one compare equal,
    // so stable_sort keeps their query order. Example: [t5, none, t2, none] becomes [none, none,
    // t2, t5].
    std::stable_sort(docs.begin(), docs.end(), [](const auto& a, const auto& b) {
        const auto x = createdAt(a.data), y = createdAt(b.data);
        if (!x || !y) return !x && y;
        return *x < *y;
    });
    return docs;
}

// The range is [from, to). With no bounds, every document passes, even one without createdAt. With
// either bound, a document without createdAt is left out.
bool inRange(const QVariantMap& data, const std::optional<QDateTime>& from, const std::optional<QDateTime>& to) {
    if (!from && !to) return true;
    const auto at = createdAt(data);
    if (!at) return false;
    return (!from || *at >= *from) && (!to || *at < *to);
}

}  // namespace

// The recursion commits each sub-collection before this level's removals are committed. The count
// covers only documents directly in this collection, not those in their sub-collections.
int UserData::deleteCollection(DocumentStore& store, const QString& collectionPath) {
    const auto docs = store.runQuery(kAdmin, Query::collection(collectionPath));
    QList<Write> writes;
    for (const auto& doc : docs) {
        // The last path segment, e.g. "users/u1/threads" gives "threads", selects which
        // sub-collection each document carries.
        const QString id = collectionPath.section(u'/', -1);
        if (id == u"threads"_s) deleteCollection(store, doc.path + u"/chats"_s);
        if (id == u"notebooks"_s) deleteCollection(store, doc.path + u"/sources"_s);
        writes.append(Write::remove(doc.path));
    }
    commitInBatches(store, writes);
    return int(writes.size());
}

// The messages go first, in their own commits. The review writes and the thread's removal then go
// in one commit.
void UserData::deleteThread(DocumentStore& store, const QString& threadPath) {
    deleteCollection(store, threadPath + u"/chats"_s);
    QList<Write> writes = AnswerReview::forgetThread(store, threadPath);
    writes.append(Write::remove(threadPath));
    store.commit(kAdmin, writes);
}

// Owned sub-collections are removed first. The writes for group memberships, authored messages,
// marks, reports, feedback, reviews and the profile are gathered and committed last. Empty
// collections under the user's path are then forgotten.
void UserData::deleteAccountData(DocumentStore& store, const QString& uid) {
    const QString user = u"users/"_s + uid;
    // Everything freed from here on is overwritten, not only marked free.
    store.setScrubbing(true);
    // The destructor runs on every way out, including a thrown exception, so scrubbing never stays
    // on.
    struct Restore {
        DocumentStore& store;
        ~Restore() { store.setScrubbing(false); }
    } restore{store};
    for (const char* sub : {"threads", "projects", "sessions", "notebooks", "feedbacks"})
        deleteCollection(store, user + u'/' + QLatin1StringView(sub));
    // Out of other people's groups: the member list and the member details, its messages there (and
    // the answers it asked for, which carry its id), and its marks on the messages that stay.
    QList<Write> leave;
    for (const auto& thread : store.runQuery(
             kAdmin, Query::group(u"threads"_s).where(u"members"_s, docstore::FilterOp::ArrayContains, uid))) {
        // The details list is rebuilt without the entries carrying this uid, while the members
        // array loses the uid through arrayRemove.
        QVariantList details;
        for (const QVariant& d : thread.data.value(u"memberDetails"_s).toList())
            if (d.toMap().value(u"uid"_s).toString() != uid) details.append(d);
        leave.append(Write::update(thread.path,
                                   {{u"members"_s, docstore::FieldValue::arrayRemove({uid}).toVariant()},
                                    {u"memberDetails"_s, details}}));
    }
    for (const auto& message :
         store.runQuery(kAdmin, Query::group(u"chats"_s).where(u"authorId"_s, docstore::FilterOp::Equal, uid)))
        leave.append(Write::remove(message.path));
    // Its marks and its feedback (a comment among them) on the messages that stay, wherever they are:
    // also in groups it has left or was taken out of, which no membership leads to any more. Every
    // message is looked at, a page at a time.
    static constexpr int kPage = 500;
    // Field path for this user's entry in the feedback map. The uid goes in backquotes, with
    // backslashes escaped before backquotes so added escapes are not doubled: a`b gives
    // feedback.`a\`b`.
    const QString ownFeedback = u"feedback.`"_s + QString(uid).replace(u'\\', u"\\\\"_s).replace(u'`', u"\\`"_s) + u'`';
    // Pages of kPage messages in document-name order. Each next page starts after the last path of
    // the previous one.
    Query messages = Query::group(u"chats"_s).orderedBy(u"__name__"_s).limitedTo(kPage);
    // 1200 messages give pages of 500, 500 and 200, and the short page ends the loop at its check.
    // With exactly 1000, a third query returns empty and ends it here.
    for (QList<docstore::DocumentSnapshot> page; !(page = store.runQuery(kAdmin, messages)).isEmpty();) {
        for (const auto& message : std::as_const(page)) {
            // These messages are already queued for removal.
            if (message.data.value(u"authorId"_s).toString() == uid) continue;  // removed above
            QVariantMap fields;
            for (const QString& marks : {u"likedBy"_s, u"disLikedBy"_s})
                if (message.data.value(marks).toList().contains(uid))
                    fields.insert(marks, docstore::FieldValue::arrayRemove({uid}).toVariant());
            const QVariant feedback = message.data.value(u"feedback"_s);
            // Only a feedback value that is a map keyed by this uid loses its entry.
            if (feedback.metaType().id() == QMetaType::QVariantMap && feedback.toMap().contains(uid))
                fields.insert(ownFeedback, docstore::FieldValue::deleteField().toVariant());
            if (!fields.isEmpty()) leave.append(Write::update(message.path, fields));
        }
        if (page.size() < kPage) break;
        messages = messages.startAfter({QVariant::fromValue(docstore::DocumentReference{page.last().path})});
    }
    for (const auto& report :
         store.runQuery(kAdmin, Query::collection(u"reports"_s).where(u"reporterId"_s, docstore::FilterOp::Equal, uid)))
        leave.append(Write::remove(report.path));
    // The feedback the user handed in carries their name.
    for (const auto& feedback :
         store.runQuery(kAdmin, Query::collection(u"feedbacks"_s).where(u"authorId"_s, docstore::FilterOp::Equal, uid)))
        leave.append(Write::remove(feedback.path));
    // Answers under review in the user's threads, or asked for by the user elsewhere.
    leave.append(AnswerReview::forgetPerson(store, uid));
    leave.append(Write::remove(user));
    commitInBatches(store, leave);
    store.forgetEmptyCollectionsUnder(user + u'/');
}

QVariantMap UserData::exportArchive(DocumentStore& store, const QString& uid, const std::optional<QDateTime>& from,
                                    const std::optional<QDateTime>& to) {
    const QString user = u"users/"_s + uid;
    const auto profile = store.get(kAdmin, user);
    QVariantList threads;
    for (const auto& thread : byCreation(store.runQuery(kAdmin, Query::collection(user + u"/threads"_s)))) {
        QVariantList messages;
        for (const auto& chat :
             byCreation(store.runQuery(kAdmin, Query::collection(thread.path + u"/chats"_s))))
            if (inRange(chat.data, from, to)) {
                QVariantMap m = toPlainMap(chat.data);
                m.insert(u"id"_s, chat.id());
                messages.append(m);
            }
        // A thread outside the range is still exported when any of its messages falls inside,
        // carrying only those messages.
        if (!inRange(thread.data, from, to) && messages.isEmpty()) continue;
        QVariantMap t = toPlainMap(thread.data);
        t.insert(u"id"_s, thread.id());
        t.insert(u"messages"_s, messages);
        threads.append(t);
    }
    QVariantList projects;
    // Projects keep query order; they are not sorted by creation.
    for (const auto& project : store.runQuery(kAdmin, Query::collection(user + u"/projects"_s))) {
        if (!inRange(project.data, from, to)) continue;
        QVariantMap p = toPlainMap(project.data);
        p.insert(u"id"_s, project.id());
        projects.append(p);
    }
    // A missing profile gives an empty map, so the archive always has all three keys.
    QVariantMap profileMap = profile.exists ? toPlainMap(profile.data) : QVariantMap();
    return {{u"profile"_s, profileMap}, {u"threads"_s, threads}, {u"projects"_s, projects}};
}

}  // namespace backend::functions
