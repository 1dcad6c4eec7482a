/*
 * Holds back an assistant's answer for an operator's review and settles it later. hold moves the
 * answer's visible fields out of the message into a review document named by the message id, and
 * returns both writes for the caller to commit. accept puts the held fields back and deletes the
 * review. decline marks the message refused and deletes the review with scrubbing on. Both then
 * notify the asker. The forget methods return deletions for a caller's own batch, and matchingTerm
 * finds a term in a question on word boundaries.
 */
#include "backend/functions/answer_review.h"

#include "backend/common/service_error.h"
#include "backend/messaging/messaging_service.h"
#include "docstore/document_store.h"
#include "docstore/error.h"
#include "docstore/field_value.h"
#include "docstore/query.h"
#include "docstore/timestamp.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;
using docstore::DocumentStore;
using docstore::Query;
using docstore::Write;

Q_LOGGING_CATEGORY(lcReview, "vornix.review")

namespace backend::functions {
namespace {

const docstore::AuthContext kAdmin = docstore::AuthContext::admin();

// What an answer says and shows: kept back while it is under review.
const QStringList kHeldFields{u"text"_s, u"isImage"_s, u"isVideo"_s, u"generatedImage"_s, u"generatedVideo"_s, u"mediaUrl"_s};

QVariant serverTime() { return docstore::FieldValue::serverTimestamp().toVariant(); }

// Case folding plus collapsed whitespace lets "Foo  Bar" in a question match the term "foo bar".
QString folded(const QString& s) { return s.toCaseFolded().simplified(); }
// Combining marks count as part of a word, so an accent written as a separate mark does not end a
// word.
bool isWordPart(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

QString reviewPath(const QString& id) { return QLatin1StringView(AnswerReview::kCollection) + u'/' + id; }

HeldAnswer heldAnswerOf(const docstore::DocumentSnapshot& doc) {
    HeldAnswer h;
    h.id = doc.id();
    h.messagePath = doc.data.value(u"messagePath"_s).toString();
    h.threadPath = doc.data.value(u"threadPath"_s).toString();
    h.askerUid = doc.data.value(u"askerUid"_s).toString();
    h.question = doc.data.value(u"question"_s).toString();
    h.reason = doc.data.value(u"reason"_s).toString();
    const QVariant at = doc.data.value(u"heldAt"_s);
    // Any other type leaves heldAt at its default.
    if (at.metaType() == QMetaType::fromType<docstore::Timestamp>()) h.heldAt = at.value<docstore::Timestamp>().toDateTime();
    return h;
}

// The review of an id the operator typed; an id that cannot name one is as unknown as a missing one.
docstore::DocumentSnapshot reviewOf(DocumentStore& store, const QString& id) {
    // Empty ids, ids over 256 characters, ids with a slash, "." and "..", and ids starting with
    // "__" are never looked up. They give the same not-found error as a missing review.
    const bool wellFormed = !id.isEmpty() && id.size() <= 256 && !id.contains(u'/') && id != u"."_s && id != u".."_s &&
                            !id.startsWith(u"__"_s);
    docstore::DocumentSnapshot doc;
    if (wellFormed) doc = store.get(kAdmin, reviewPath(id));
    // The id is cut to 80 characters in the message.
    if (!doc.exists) throw ServiceError(u"not-found"_s, u"No answer is under review with the id \"%1\"."_s.arg(id.left(80)));
    return doc;
}

void tellAsker(messaging::MessagingService& push, const HeldAnswer& h, const QString& body) {
    // The thread id is the last segment of threadPath; the chat id sent is the review id, which is
    // the message id.
    const QString threadId = h.threadPath.section(u'/', -1);
    push.send(u"/topics/"_s + h.askerUid,
              {{u"threadId"_s, threadId}, {u"chatId"_s, h.id}, {u"title"_s, u"Vornix"_s}, {u"body"_s, body}},
              {{u"title"_s, u"Vornix review complete"_s}, {u"body"_s, body}});
}

// Commits a decision; a message that is gone is told apart from any other failure.
void commitDecision(DocumentStore& store, const QList<Write>& writes, const HeldAnswer& h) {
    try {
        store.commit(kAdmin, writes);
    } catch (const docstore::Error& e) {
        // A NotFound from the commit is reported as failed-precondition, meaning the answer's
        // conversation was deleted.
        if (e.code() == docstore::ErrorCode::NotFound)
            throw ServiceError(u"failed-precondition"_s,
                               u"The conversation of the answer \"%1\" has been deleted."_s.arg(h.id));
        // Any other store error keeps its own code name and message.
        throw ServiceError(e.codeName(), e.message());
    }
}

QList<Write> removals(const QList<docstore::DocumentSnapshot>& docs) {
    QList<Write> out;
    for (const auto& d : docs) out.append(Write::remove(d.path));
    return out;
}

}  // namespace

QString AnswerReview::matchingTerm(const QStringList& terms, const QString& question) {
    const QString q = folded(question);
    for (const QString& term : terms) {
        const QString t = folded(term);
        if (t.isEmpty()) continue;
        // Every occurrence is tried, moving one character on each time, so a later occurrence on
        // word boundaries still matches after an earlier one inside a word.
        for (qsizetype at = q.indexOf(t); at >= 0; at = q.indexOf(t, at + 1)) {
            const qsizetype end = at + t.size();
            // A boundary is required only where the term's edge is itself a word character. "gun"
            // does not match inside "begun", but does match in "gun, please". The term is returned
            // as given, not folded.
            const bool startsWord = at == 0 || !isWordPart(q.at(at - 1)) || !isWordPart(t.front());
            const bool endsWord = end == q.size() || !isWordPart(q.at(end)) || !isWordPart(t.back());
            if (startsWord && endsWord) return term;
        }
    }
    return {};
}

QList<Write> AnswerReview::hold(const QString& messagePath, QVariantMap& message, const QString& askerUid,
                                const QString& question, const QString& reason) {
    QVariantMap held;
    for (const QString& field : kHeldFields)
        if (message.contains(field)) held.insert(field, message.take(field));
    // The blanks are inserted after the take, so the message keeps these fields but shows nothing.
    message.insert(u"text"_s, QString());
    message.insert(u"isImage"_s, false);
    message.insert(u"isVideo"_s, false);
    message.insert(u"isSafe"_s, false);
    message.insert(u"isReviewed"_s, false);
    message.insert(u"startedReviewAt"_s, serverTime());
    // The thread is the first four path segments: "users/u1/threads/t1/chats/m1" gives
    // "users/u1/threads/t1", and the owner is "u1".
    const QString threadPath = messagePath.section(u'/', 0, 3);
    const QVariantMap review{{u"messagePath"_s, messagePath},
                             {u"threadPath"_s, threadPath},
                             {u"ownerUid"_s, threadPath.section(u'/', 1, 1)},
                             {u"askerUid"_s, askerUid},
                             {u"question"_s, question},
                             {u"reason"_s, reason},
                             {u"held"_s, held},
                             {u"heldAt"_s, serverTime()}};
    // Only the part of the reason before its first colon is logged.
    qCDebug(lcReview).noquote() << "Review: answer held," << reason.section(u':', 0, 0);
    // Nothing is committed here. The review is keyed by the message's last path segment, and the
    // caller commits both writes.
    return {Write::set(messagePath, message), Write::set(reviewPath(messagePath.section(u'/', -1)), review)};
}

QList<HeldAnswer> AnswerReview::pending(DocumentStore& store) {
    QList<HeldAnswer> out;
    for (const auto& doc : store.runQuery(kAdmin, Query::collection(QLatin1StringView(kCollection)).orderedBy(u"heldAt"_s)))
        out.append(heldAnswerOf(doc));
    return out;
}

HeldAnswer AnswerReview::accept(DocumentStore& store, messaging::MessagingService& push, const QString& id,
                                const QString& note) {
    const docstore::DocumentSnapshot review = reviewOf(store, id);
    const HeldAnswer h = heldAnswerOf(review);
    // The held fields are written back at the top level of the message, together with the accepted
    // markers.
    QVariantMap fields = review.data.value(u"held"_s).toMap();
    fields.insert(u"isSafe"_s, true);
    fields.insert(u"isReviewed"_s, true);
    fields.insert(u"reviewDecision"_s, QString::fromLatin1(kAccepted));
    fields.insert(u"finishedReviewAt"_s, serverTime());
    fields.insert(u"updatedAt"_s, serverTime());
    if (!note.isEmpty()) fields.insert(u"reviewNote"_s, note);
    // commitDecision throws on failure, so the asker is told only after the commit succeeds.
    commitDecision(store, {Write::update(h.messagePath, fields), Write::remove(review.path)}, h);
    tellAsker(push, h, u"Your answer has been reviewed and is ready to read."_s);
    return h;
}

HeldAnswer AnswerReview::decline(DocumentStore& store, messaging::MessagingService& push, const QString& id,
                                 const QString& note) {
    const docstore::DocumentSnapshot review = reviewOf(store, id);
    HeldAnswer h = heldAnswerOf(review);
    // This check comes before the writes, so a deleted message is not updated and only the review
    // is removed.
    h.messageGone = !store.get(kAdmin, h.messagePath).exists;
    QVariantMap fields{{u"isSafe"_s, false},
                       {u"isReviewed"_s, true},
                       {u"reviewDecision"_s, QString::fromLatin1(kDeclined)},
                       {u"finishedReviewAt"_s, serverTime()},
                       {u"updatedAt"_s, serverTime()}};
    if (!note.isEmpty()) fields.insert(u"reviewNote"_s, note);
    QList<Write> writes{Write::remove(review.path)};
    // Prepending keeps the message update before the removal, in the same order as accept.
    if (!h.messageGone) writes.prepend(Write::update(h.messagePath, fields));
    // The declined text is deleted from the file too, not only marked free.
    store.setScrubbing(true);
    // The guard turns scrubbing off again when decline leaves, including when commitDecision
    // throws.
    struct Restore {
        DocumentStore& store;
        ~Restore() { store.setScrubbing(false); }
    } restore{store};
    commitDecision(store, writes, h);
    store.forgetEmptyCollectionsUnder(QLatin1StringView(kCollection));
    // No notification is sent for a message that is gone.
    if (!h.messageGone) tellAsker(push, h, u"Your request has been reviewed. Vornix cannot answer it."_s);
    return h;
}

QList<Write> AnswerReview::forgetThread(DocumentStore& store, const QString& threadPath) {
    // The deletions are returned, not committed.
    return removals(store.runQuery(
        kAdmin, Query::collection(QLatin1StringView(kCollection)).where(u"threadPath"_s, docstore::FilterOp::Equal, threadPath)));
}

QList<Write> AnswerReview::forgetPerson(DocumentStore& store, const QString& uid) {
    const Query reviews = Query::collection(QLatin1StringView(kCollection));
    // These are reviews in threads the person owns.
    QList<Write> out = removals(store.runQuery(kAdmin, reviews.where(u"ownerUid"_s, docstore::FilterOp::Equal, uid)));
    // Reviews of questions the person asked in another owner's thread are added too; ones they
    // also own were already added above, so the check avoids a duplicate removal.
    for (const auto& doc : store.runQuery(kAdmin, reviews.where(u"askerUid"_s, docstore::FilterOp::Equal, uid)))
        if (doc.data.value(u"ownerUid"_s).toString() != uid) out.append(Write::remove(doc.path));
    return out;
}

}  // namespace backend::functions
