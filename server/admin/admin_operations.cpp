/*
 * Turns the operator's command words into an AdminRequest and runs it against the stores handed in
 * as Services, producing an AdminAnswer with an exit status and stdout or stderr text.
 * parseRequest collects options and plain words, picks the command from the first two plain words
 * and checks how many words follow. runRequest then dispatches to review, which works on held
 * answers in the document store, or to mfa, which works on phone factors in the account service. A
 * store is reached only through the Services callbacks, so Help can run with an empty Services.
 * Service and store errors become status 1, and usage mistakes become status 2 with the usage text
 * appended.
 */
#include "server/admin/admin_operations.h"

#include "backend/auth/auth_service.h"
#include "backend/common/service_error.h"
#include "backend/functions/answer_review.h"
#include "docstore/error.h"

using namespace Qt::StringLiterals;
using backend::functions::AnswerReview;
using backend::functions::HeldAnswer;

namespace server::admin {
namespace {

// Status 0 with the text on stdout; refused gives status 1 and notUnderstood gives status 2, with
// the usage text after a blank line.
AdminAnswer done(QString out) { return {0, std::move(out), {}}; }
AdminAnswer refused(const QString& why) { return {1, {}, u"vornix-server admin: "_s + why + u'\n'}; }
AdminAnswer notUnderstood(const QString& why) {
    return {2, {}, u"vornix-server admin: "_s + why + u"\n\n"_s + usage()};
}

// One line of a question for the list: its first line, at most 200 characters.
QString questionLine(const QString& question) {
    // Only the text before the first newline is kept, trimmed; a line over 200 characters is cut
    // to 199 plus an ellipsis, so 250 characters become exactly 200.
    QString line = question.section(u'\n', 0, 0).trimmed();
    if (line.size() > 200) line = line.left(199) + u'…';
    // A question with more lines gets " […]" after the cut, so the line can reach 204 characters;
    // trailing newlines alone do not count because the check trims first.
    if (question.trimmed().contains(u'\n')) line += u" […]"_s;
    return line;
}

QString listed(const QList<HeldAnswer>& held) {
    if (held.isEmpty()) return u"No answer is under review.\n"_s;
    // The heading agrees in number: one answer reads "1 answer is", three read "3 answers are".
    QString out = held.size() == 1 ? u"1 answer is under review:\n"_s : u"%1 answers are under review:\n"_s.arg(held.size());
    for (const HeldAnswer& h : held) {
        // Each entry shows its id, the hold time converted to UTC to the minute, and the reason,
        // then the asker, the thread and the question's first line.
        out += u"\n%1  held %2  (%3)\n"_s.arg(h.id, h.heldAt.toUTC().toString(u"yyyy-MM-dd HH:mm 'UTC'"_s), h.reason);
        out += u"  asked by %1 in %2\n"_s.arg(h.askerUid, h.threadPath);
        out += u"  Question: %1\n"_s.arg(questionLine(h.question));
    }
    return out;
}

AdminAnswer review(const AdminRequest& r, const Services& s) {
    docstore::DocumentStore* store = s.documents();
    // Listing needs no store: a folder without a document store lists as empty instead of failing.
    if (r.command == AdminRequest::Command::ReviewList) return done(listed(store ? AnswerReview::pending(*store) : QList<HeldAnswer>()));
    // Without a store, accept or decline can only meet an unknown id; the id is echoed cut to 80
    // characters.
    if (!store) return refused(u"No answer is under review with the id \"%1\"."_s.arg(r.id.left(80)));
    if (r.command == AdminRequest::Command::ReviewAccept) {
        // Accept and decline are the only paths that open the push service; their failures arrive
        // as exceptions caught in runRequest.
        const HeldAnswer h = AnswerReview::accept(*store, s.push(), r.id, r.note);
        return done(u"Accepted %1: the answer now shows in its conversation, and %2 was sent a push message.\n"_s.arg(h.id, h.askerUid));
    }
    const HeldAnswer h = AnswerReview::decline(*store, s.push(), r.id, r.note);
    // messageGone marks a held answer whose conversation no longer exists, so no push recipient is
    // named.
    if (h.messageGone) return done(u"Declined %1: its conversation had been deleted; its held text is deleted.\n"_s.arg(h.id));
    return done(u"Declined %1: its held text is deleted, and %2 was sent a push message.\n"_s.arg(h.id, h.askerUid));
}

AdminAnswer mfa(const AdminRequest& r, const Services& s) {
    backend::AuthService& accounts = s.accounts();
    if (r.command == AdminRequest::Command::MfaEnrol) {
        // The answer shows the phone masked and the email trimmed, while the service receives the
        // email as typed.
        const backend::PhoneFactor f = accounts.enrollPhoneByOperator(r.email, r.phone);
        return done(u"Enrolled %1 for %2: signing in with its password now asks for a code, which goes to the "
                    u"outbox log of the data folder.\n"_s.arg(backend::PhoneFactor::maskPhone(f.phoneNumber), r.email.trimmed()));
    }
    accounts.removePhonesByOperator(r.email);
    return done(u"Removed the second factor of %1: it signs in with its password alone.\n"_s.arg(r.email.trimmed()));
}

}  // namespace

QString usage() {
    return u"Usage: vornix-server admin [--data-dir DIR] COMMAND\n"
           u"\n"
           u"Commands:\n"
           u"  review list                      the answers held for review, with their questions\n"
           u"  review accept ID [--note TEXT]   shows the answer to the person who asked\n"
           u"  review decline ID [--note TEXT]  declines it; its text is deleted\n"
           u"  mfa enrol EMAIL PHONE            the account's sign-in then asks for a code sent to PHONE\n"
           u"                                   (international form, e.g. +15551234567)\n"
           u"  mfa remove EMAIL                 the account signs in with its password alone again\n"
           u"  help                             this text\n"
           u"\n"
           u"DIR is the data folder (by default vornix under $XDG_DATA_HOME, ~/.local/share). No program may be\n"
           u"using it: stop Vornix (or the server) on that folder first.\n"_s;
}

// Options may stand anywhere among the words, and every word not starting with -- is plain.
// Example: {review, accept, a1, --note, ok} gives plain {review, accept, a1} and note "ok", so
// ReviewAccept with id a1.
std::variant<AdminRequest, AdminAnswer> parseRequest(const QStringList& words) {
    using C = AdminRequest::Command;
    AdminRequest r;
    QStringList plain;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w == u"--note"_s) {
            // A trailing --note with nothing after it is a usage error with status 2.
            if (i + 1 >= words.size()) return notUnderstood(u"--note needs a text."_s);
            r.note = words[++i];
        } else if (w.startsWith(u"--note="_s)) {
            // Takes the text after the 7 characters of "--note="; "--note=" alone leaves the note
            // empty, which later counts as no note.
            r.note = w.mid(7);
        } else if (w.startsWith(u"--"_s)) {
            return notUnderstood(u"unknown option \"%1\"."_s.arg(w));
        } else {
            plain.append(w);
        }
    }
    // value() gives an empty string for a missing word, so a lone "review" matches no branch and
    // ends as an unknown command.
    const QString group = plain.value(0), verb = plain.value(1);
    const auto expect = [&](qsizetype count, const QString& form) -> std::optional<AdminAnswer> {
        // The count includes group and verb: "review list x" has 3 words and answers "\"review
        // list\" takes no arguments."
        if (plain.size() != count) return notUnderstood(u"\"%1\" takes %2."_s.arg(group + u' ' + verb, form));
        return std::nullopt;
    };
    // No words at all also means help, and any words after "help" are ignored.
    if (plain.isEmpty() || group == u"help"_s) {
        r.command = C::Help;
    } else if (group == u"review"_s && verb == u"list"_s) {
        if (auto e = expect(2, u"no arguments"_s)) return *e;
        r.command = C::ReviewList;
    } else if (group == u"review"_s && (verb == u"accept"_s || verb == u"decline"_s)) {
        if (auto e = expect(3, u"one ID"_s)) return *e;
        r.command = verb == u"accept"_s ? C::ReviewAccept : C::ReviewDecline;
        r.id = plain[2];
    } else if (group == u"mfa"_s && verb == u"enrol"_s) {
        if (auto e = expect(4, u"an EMAIL and a PHONE"_s)) return *e;
        r.command = C::MfaEnrol;
        r.email = plain[2];
        r.phone = plain[3];
    } else if (group == u"mfa"_s && verb == u"remove"_s) {
        if (auto e = expect(3, u"one EMAIL"_s)) return *e;
        r.command = C::MfaRemove;
        r.email = plain[2];
    } else {
        // The plain words are echoed joined by spaces and cut to 80 characters.
        return notUnderstood(u"unknown command \"%1\"."_s.arg(plain.join(u' ').left(80)));
    }
    const bool reviewDecision = r.command == C::ReviewAccept || r.command == C::ReviewDecline;
    // Checked only once the command is known, because --note may come before the command words.
    if (!r.note.isEmpty() && !reviewDecision) return notUnderstood(u"--note goes with review accept or decline."_s);
    if (r.note.size() > 2000) return notUnderstood(u"the note is longer than 2000 characters."_s);
    return r;
}

// Every store is reached inside this try, so an error thrown while a request runs becomes status 1
// carrying its message.
AdminAnswer runRequest(const AdminRequest& request, const Services& services) {
    using C = AdminRequest::Command;
    try {
        switch (request.command) {
        case C::Help: return done(usage());
        case C::ReviewList:
        case C::ReviewAccept:
        case C::ReviewDecline: return review(request, services);
        case C::MfaEnrol:
        case C::MfaRemove: return mfa(request, services);
        }
    } catch (const backend::ServiceError& e) {
        return refused(e.message);
    } catch (const docstore::Error& e) {
        return refused(e.message());
    }
    // Reached only when the command value matches no case of the switch.
    return refused(u"nothing was done."_s);
}

}  // namespace server::admin
