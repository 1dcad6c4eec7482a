// Answers held back for a person's review. A held answer keeps its place in the conversation as a
// message without its text and media, carrying `isSafe` false, `isReviewed` false and
// `startedReviewAt`: the screens show it as under review. What the answer said is kept apart in
// reviews/{answerId}, a collection that the access rules let no client read or query, until the
// operator accepts it (it moves into the message) or declines it (it is deleted). The person who asked
// is told of either decision by a push message.
#pragma once

#include "docstore/write.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace docstore {
class DocumentStore;
}
namespace backend::messaging {
class MessagingService;
}

namespace backend::functions {

struct HeldAnswer {
    QString id;  // the answer's message id, which is also the review's id
    QString messagePath;
    QString threadPath;
    QString askerUid;
    QString question;
    QString reason;  // "term:<the operator's term>" or "model:<the model's verdict>"
    QDateTime heldAt;
    bool messageGone = false;  // (a decision) the conversation had been deleted meanwhile
};

class AnswerReview {
public:
    static constexpr const char* kCollection = "reviews";
    static constexpr const char* kAccepted = "accepted";
    static constexpr const char* kDeclined = "declined";

    // The first of the operator's terms that the question names, in any case and as whole words (a term
    // "arms" is named by "Arms dealers?" but not by "farms"); empty when none is.
    static QString matchingTerm(const QStringList& terms, const QString& question);

    // Holds the answer to be stored at messagePath back: takes its text and media out of `message`, marks
    // it under review, and answers the writes that store both (to be committed with the caller's own).
    static QList<docstore::Write> hold(const QString& messagePath, QVariantMap& message, const QString& askerUid,
                                       const QString& question, const QString& reason);

    // The answers under review, the longest-waiting first.
    static QList<HeldAnswer> pending(docstore::DocumentStore& store);

    // The operator's decisions. Both write the message and remove the held text in one commit, then
    // tell the asker. Throw ServiceError "not-found" for an id with no answer under review; accept
    // throws "failed-precondition" when the answer's conversation has been deleted (decline then only
    // deletes the held text, and says so in messageGone).
    static HeldAnswer accept(docstore::DocumentStore& store, messaging::MessagingService& push, const QString& id,
                             const QString& note);
    static HeldAnswer decline(docstore::DocumentStore& store, messaging::MessagingService& push, const QString& id,
                              const QString& note);

    // The held answers that go with a deleted thread, or with a deleted account (its threads' answers and
    // those it asked for in others' threads).
    static QList<docstore::Write> forgetThread(docstore::DocumentStore& store, const QString& threadPath);
    static QList<docstore::Write> forgetPerson(docstore::DocumentStore& store, const QString& uid);
};

}  // namespace backend::functions
