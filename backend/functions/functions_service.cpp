#include "backend/functions/functions_service.h"

#include "backend/ai/gemini_client.h"
#include "backend/analytics/analytics_log.h"
#include "backend/auth/auth_service.h"
#include "backend/bridge/args.h"
#include "backend/common/random_id.h"
#include "backend/common/service_error.h"
#include "backend/functions/answer_preferences.h"
#include "backend/functions/answer_review.h"
#include "backend/functions/conversation_import.h"
#include "backend/functions/offline_media.h"
#include "backend/functions/offline_responder.h"
#include "backend/functions/picture_model.h"
#include "backend/functions/plain_value.h"
#include "backend/functions/project_context.h"
#include "backend/functions/session_location.h"
#include "backend/functions/speech_synthesizer.h"
#include "backend/functions/support_agent.h"
#include "backend/functions/user_data.h"
#include "backend/messaging/messaging_service.h"
#include "backend/presence/realtime_database.h"
#include "backend/runtime/backend.h"
#include "backend/storage/storage_service.h"
#include "docstore/document_store.h"
#include "docstore/field_value.h"
#include "docstore/timestamp.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTimeZone>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using backend::bridge::Args;
using docstore::AuthContext;
using docstore::DocumentStore;
using docstore::FieldValue;
using docstore::Query;
using docstore::Write;

Q_LOGGING_CATEGORY(lcFunctions, "vornix.functions")

namespace backend::functions {
namespace {

int g_chunkDelayMs = 35;
const AuthContext kAdmin = AuthContext::admin();
constexpr qint64 kAudioUrlLifetimeSecs = 7 * 24 * 3600;
constexpr qint64 kCustomTokenLifetimeMs = 60 * 60 * 1000;
constexpr int kHistoryMessages = 20;

[[noreturn]] void fail(const char* code, const QString& message) { throw ServiceError(QString::fromLatin1(code), message); }

QVariant serverTime() { return FieldValue::serverTimestamp().toVariant(); }

// A thread title's word index, as the App's thread writers store it (`titleWords`): every prefix, up to
// 40 UTF-16 units, of every word (a run of letters, marks and digits) of the lower-cased title, once.
QVariantList titleWords(const QString& title) {
    QVariantList out;
    QSet<QString> seen;
    const QString lowered = title.toLower();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= lowered.size(); ++i) {
        const bool inWord = i < lowered.size() && (lowered.at(i).isLetterOrNumber() || lowered.at(i).isMark());
        if (inWord && start < 0) start = i;
        if (inWord || start < 0) continue;
        for (qsizetype n = 1; n <= std::min<qsizetype>(i - start, 40); ++n) {
            const QString prefix = lowered.mid(start, n);
            if (seen.contains(prefix)) continue;
            seen.insert(prefix);
            out.append(prefix);
        }
        start = -1;
    }
    return out;
}

void requireCaller(const QString& uid) {
    if (uid.isEmpty()) fail("unauthenticated", u"The function must be called while signed in."_s);
}

// A document id given by a caller: no path separators, not "." or "..", printable, short.
QString documentId(const Args& args, const QString& key) {
    const QString id = args.string(key);
    static const QRegularExpression re(u"^[^/\\x00-\\x1f\\x7f]{1,256}$"_s);
    if (!re.match(id).hasMatch() || id == u"."_s || id == u".."_s || id.startsWith(u"__"_s))
        fail("invalid-argument", u"\"%1\" is not a valid id."_s.arg(key));
    return id;
}

// The thread a thread function works on. The support conversation is not one of them: only
// "chatWithSupportAgent" writes it, so nobody can forge its answers, report, voice or delete it.
QString threadIdArg(const Args& args) {
    const QString id = documentId(args, u"threadId"_s);
    if (id == u"support"_s)
        fail("permission-denied", u"The support conversation is written only by the support agent."_s);
    return id;
}

QString trimmedRequired(const Args& args, const QString& key, int maxLength) {
    const QString text = args.string(key);
    if (text.trimmed().isEmpty()) fail("invalid-argument", u"\"%1\" must not be empty."_s.arg(key));
    if (text.size() > maxLength) fail("invalid-argument", u"\"%1\" is too long."_s.arg(key));
    return text;
}

bool listHas(const QVariant& list, const QString& value) {
    for (const QVariant& v : list.toList())
        if (v.toString() == value) return true;
    return false;
}

struct ThreadRef {
    QString owner;
    QString path;
    QVariantMap data;
};

bool canReach(const ThreadRef& t, const QString& uid) { return t.owner == uid || listHas(t.data.value(u"members"_s), uid); }

// The thread a caller names by id alone: resolved only when exactly one thread the caller may write
// has that id (their own, or one whose members list them). Anyone can create a thread of their own
// that names someone else as a member, so an id shared by two such threads is refused rather than
// guessed: the caller must name the owner.
ThreadRef findThread(DocumentStore& store, const QString& threadId, const QString& uid) {
    QList<ThreadRef> found;
    const auto own = store.get(kAdmin, u"users/%1/threads/%2"_s.arg(uid, threadId));
    if (own.exists) found.append({uid, own.path, own.data});
    const auto joined = store.runQuery(
        kAdmin, Query::group(u"threads"_s).where(u"members"_s, docstore::FilterOp::ArrayContains, uid));
    for (const auto& t : joined)
        if (t.id() == threadId && t.path != own.path) found.append({t.path.section(u'/', 1, 1), t.path, t.data});
    if (found.size() == 1) return found.first();
    if (found.size() > 1)
        fail("failed-precondition", u"More than one thread has this id: name its owner with \"authorId\"."_s);
    const auto named =
        store.runQuery(kAdmin, Query::group(u"threads"_s).where(u"id"_s, docstore::FilterOp::Equal, threadId));
    if (!named.isEmpty()) fail("permission-denied", u"Only the owner and the members of a thread may do this."_s);
    fail("not-found", u"No such thread."_s);
}

ThreadRef threadOf(DocumentStore& store, const QString& owner, const QString& threadId, const QString& uid) {
    const auto doc = store.get(kAdmin, u"users/%1/threads/%2"_s.arg(owner, threadId));
    if (!doc.exists) fail("not-found", u"No such thread."_s);
    ThreadRef t{owner, doc.path, doc.data};
    if (!canReach(t, uid)) fail("permission-denied", u"Only the owner and the members of a thread may do this."_s);
    return t;
}

// The thread a message or a recording is for: the owner's exact thread when the call names its owner
// ("authorId"), else the one thread the caller may write with that id.
ThreadRef callersThread(DocumentStore& store, const Args& args, const QString& threadId, const QString& uid) {
    if (args.has(u"authorId"_s)) return threadOf(store, documentId(args, u"authorId"_s), threadId, uid);
    return findThread(store, threadId, uid);
}

QVariantList checkedFiles(const Args& args) {
    QVariantList files;
    for (const QVariant& f : args.optList(u"files"_s).value_or(QVariantList())) {
        if (!bridge::isMap(f)) fail("invalid-argument", u"Each of \"files\" must be a map."_s);
        const Args file(f);
        files.append(QVariantMap{{u"url"_s, file.string(u"url"_s)},
                                 {u"name"_s, file.string(u"name"_s)},
                                 {u"type"_s, file.string(u"type"_s)}});
    }
    return files;
}

QCoro::Task<> pause() {
    const std::chrono::milliseconds delay(g_chunkDelayMs);
    if (delay.count() > 0) co_await QCoro::sleepFor(delay);
}

// ---- sessions and accounts -----------------------------------------------------------------------

QString deviceName() { return u"Vornix Desktop (%1)"_s.arg(QSysInfo::prettyProductName()); }

QString locationName() { return sessionLocationFor(QTimeZone::systemTimeZoneId()); }

void ensureProfile(Backend& b, const QString& uid) {
    DocumentStore& store = b.documentStore();
    const QString path = u"users/"_s + uid;
    if (store.get(kAdmin, path).exists) return;
    const auto user = b.auth().userById(uid);
    QString name = user ? user->displayName : QString();
    if (name.isEmpty() && user && !user->email.isEmpty()) name = user->email.section(u'@', 0, 0);
    store.commit(kAdmin, {Write::setMerge(path, {{u"id"_s, uid},
                                                  {u"email"_s, user ? user->email : QString()},
                                                  {u"name"_s, name},
                                                  {u"avatar"_s, user ? user->photoURL : QString()},
                                                  {u"joinedAt"_s, serverTime()}})});
}

QVariant authSetup(Backend& b, const Args& args, const QString& uid) {
    requireCaller(uid);
    const QString session = documentId(args, u"session"_s);
    DocumentStore& store = b.documentStore();
    const QString path = u"users/%1/sessions/%2"_s.arg(uid, session);
    QVariantMap data{{u"isActive"_s, true},
                     {u"device"_s, deviceName()},
                     {u"browser"_s, u"Vornix Desktop"_s},
                     {u"location"_s, locationName()},
                     // Its later uses are stamped by the backend's clock too (see noteSessionUse).
                     {u"lastUsedAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(b.clock().nowMs()))}};
    if (!store.get(kAdmin, path).exists) data.insert(u"createdAt"_s, serverTime());
    ensureProfile(b, uid);
    store.commit(kAdmin, {Write::setMerge(path, data)});
    // The record is this device's sign-in from now on: ending one ends the other.
    b.auth().bindSession(uid, session);
    return QVariantMap{{u"success"_s, true}, {u"session"_s, session}};
}

QVariant linkedAccount(Backend& b, const Args&, const QString& uid) {
    requireCaller(uid);
    const auto user = b.auth().userById(uid);
    if (!user || user->isAnonymous) fail("failed-precondition", u"The account has no linked credential."_s);
    ensureProfile(b, uid);
    b.documentStore().commit(kAdmin, {Write::setMerge(u"users/"_s + uid, {{u"email"_s, user->email}})});
    return QVariantMap{{u"success"_s, true}};
}

QVariant endAuthSession(Backend& b, const Args& args, const QString& uid) {
    requireCaller(uid);
    const QString session = documentId(args, u"session"_s);
    const QString path = u"users/%1/sessions/%2"_s.arg(uid, session);
    DocumentStore& store = b.documentStore();
    if (!store.get(kAdmin, path).exists) fail("not-found", u"No such session."_s);
    store.commit(kAdmin, {Write::update(path, {{u"isActive"_s, false}, {u"endedAt"_s, serverTime()}})});
    // This device's own sign-in: it ends here, and whatever it still asks is refused as signed out.
    if (b.auth().currentUid() == uid && b.auth().currentSession() == session) b.auth().signOut();
    return QVariantMap{{u"success"_s, true}};
}

QVariant authCustomToken(Backend& b, const Args&, const QString& uid) {
    requireCaller(uid);
    const auto user = b.auth().userById(uid);
    if (!user || user->isAnonymous) fail("permission-denied", u"A guest account cannot open the notebook."_s);
    return b.auth().createCustomToken(uid, kCustomTokenLifetimeMs);
}

QVariant deleteAccount(Backend& b, const Args& args, const QString& uid) {
    requireCaller(uid);
    const QString reason = args.string(u"reason"_s);
    const QString other = args.optString(u"otherText"_s).value_or(QString());
    // An account with a password is deleted only right after its password was proven again; a guest
    // has nothing to prove.
    if (const auto user = b.auth().userById(uid); user && user->hasPassword) b.auth().requireRecentLoginOf(uid);
    DocumentStore& store = b.documentStore();
    // Why people leave is kept without saying who left.
    store.add(kAdmin, u"accountDeletions"_s,
              {{u"reason"_s, reason.left(200)}, {u"otherText"_s, other.left(2000)}, {u"createdAt"_s, serverTime()}});
    UserData::deleteAccountData(store, uid);
    // The presence entry goes too, and the "offline" this connection would write at its end with it.
    b.database().onDisconnectCancel(u"status/"_s + uid);
    b.database().remove(u"status/"_s + uid);
    b.database().cutLog();
    // Its push topic and the messages sent to it (answers' words among them).
    b.messaging().forgetTopic(uid);
    b.storage().blobs().removeUnder(u"users/"_s + uid + u'/');
    b.storage().blobs().removeUnder(u"uploads/"_s + uid + u'/');
    b.analytics().forgetUser(uid);
    b.auth().deleteUser(uid);
    qCDebug(lcFunctions).noquote() << "Functions: account deleted" << uid;
    return QVariantMap{{u"success"_s, true}};
}

// ---- threads ---------------------------------------------------------------------------------------

QVariant deleteThread(Backend& b, const Args& args, const QString& uid) {
    requireCaller(uid);
    const QString threadId = threadIdArg(args);
    const QString owner = documentId(args, u"authorId"_s);
    DocumentStore& store = b.documentStore();
    const ThreadRef t = threadOf(store, owner, threadId, uid);
    if (t.owner == uid) {
        UserData::deleteThread(store, t.path);
        return QVariantMap{{u"success"_s, true}, {u"action"_s, u"deleted"_s}};
    }
    // A member who is not the owner leaves; the group stays.
    QVariantList details;
    for (const QVariant& d : t.data.value(u"memberDetails"_s).toList())
        if (d.toMap().value(u"uid"_s).toString() != uid) details.append(d);
    store.commit(kAdmin, {Write::update(t.path, {{u"members"_s, FieldValue::arrayRemove({uid}).toVariant()},
                                                 {u"memberDetails"_s, details}})});
    return QVariantMap{{u"success"_s, true}, {u"action"_s, u"left"_s}};
}

QVariant reportResponse(Backend& b, const Args& args, const QString& uid) {
    requireCaller(uid);
    // The author may be absent (an answer without one): the thread is then found by its id.
    const bool named = args.has(u"authorId"_s) && !args.optString(u"authorId"_s).value_or(QString()).isEmpty();
    QString owner = named ? documentId(args, u"authorId"_s) : QString();
    const QString threadId = threadIdArg(args);
    const QString chatId = documentId(args, u"chatId"_s);
    // The App answers the media question with "yes" or "no"; a boolean is taken as well.
    bool media = false;
    if (const auto flag = args.all().value(u"mediaGenerated"_s); flag.typeId() == QMetaType::Bool) {
        media = flag.toBool();
    } else {
        const QString answer = args.string(u"mediaGenerated"_s);
        if (answer != u"yes"_s && answer != u"no"_s) args.invalid(u"mediaGenerated"_s, "a boolean, \"yes\" or \"no\"");
        media = answer == u"yes"_s;
    }
    const QString reason = args.string(u"reason"_s);
    const QString other = args.optString(u"other"_s).value_or(QString());
    DocumentStore& store = b.documentStore();
    auto thread = named ? store.get(kAdmin, u"users/%1/threads/%2"_s.arg(owner, threadId)) : docstore::DocumentSnapshot{};
    if (!thread.exists) {
        // The App names the answer's author, which in a group is the member who asked, not the owner.
        const auto named =
            store.runQuery(kAdmin, Query::group(u"threads"_s).where(u"id"_s, docstore::FilterOp::Equal, threadId));
        if (named.isEmpty()) fail("not-found", u"No such thread."_s);
        thread = named.first();
        owner = thread.path.section(u'/', 1, 1);
    }
    const bool reader = thread.data.value(u"isPublic"_s).toBool();
    if (!canReach({owner, thread.path, thread.data}, uid) && !reader)
        fail("permission-denied", u"Only people who can read a thread may report its answers."_s);
    if (!store.get(kAdmin, thread.path + u"/chats/"_s + chatId).exists) fail("not-found", u"No such message."_s);
    const QString path = store.add(kAdmin, u"reports"_s,
                                   {{u"reporterId"_s, uid},
                                    {u"authorId"_s, owner},
                                    {u"threadId"_s, threadId},
                                    {u"chatId"_s, chatId},
                                    {u"mediaGenerated"_s, media},
                                    {u"reason"_s, reason.left(500)},
                                    {u"other"_s, other.left(4000)},
                                    {u"status"_s, u"open"_s},
                                    {u"createdAt"_s, serverTime()}});
    return QVariantMap{{u"success"_s, true}, {u"reportId"_s, path.section(u'/', -1)}};
}

QVariant chatWithSupportAgent(Backend& b, const Args& args, const QString& uid) {
    requireCaller(uid);
    const QString text = trimmedRequired(args, u"text"_s, 10000).trimmed();
    DocumentStore& store = b.documentStore();
    const QString thread = u"users/%1/threads/support"_s.arg(uid);
    // No "members" and no "isIncognito": the support conversation never shows in the thread list.
    const auto existing = store.get(kAdmin, thread);
    if (!existing.exists)
        store.commit(kAdmin, {Write::set(thread, {{u"conversationId"_s, random::alnum(12)},
                                                  {u"userId"_s, uid},
                                                  {u"createdAt"_s, serverTime()},
                                                  {u"updatedAt"_s, serverTime()}})});
    // Every message is stamped strictly after the one before it (the thread's updatedAt is the last
    // answer's stamp): writes within one millisecond would otherwise tie, or a question sent right after
    // an answer could sort before it.
    const auto millis = [](const QVariant& v) { return v.value<docstore::Timestamp>().toMSecsSinceEpoch(); };
    const qint64 last = existing.exists ? millis(existing.data.value(u"updatedAt"_s)) : 0;
    const qint64 askedAt = std::max(docstore::Timestamp::now().toMSecsSinceEpoch(), last + 1);
    const qint64 answeredAt = askedAt + 1;
    const auto at = [](qint64 ms) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(ms)); };
    store.add(kAdmin, thread + u"/chats"_s, {{u"text"_s, text}, {u"sender"_s, uid}, {u"createdAt"_s, at(askedAt)}});
    store.add(kAdmin, thread + u"/chats"_s,
              {{u"text"_s, SupportAgent::reply(text)},
               {u"sender"_s, QString::fromLatin1(SupportAgent::kSenderId)},
               {u"createdAt"_s, at(answeredAt)}});
    store.commit(kAdmin, {Write::update(thread, {{u"updatedAt"_s, at(answeredAt)}})});
    return QVariantMap{{u"success"_s, true}};
}

// ---- data ------------------------------------------------------------------------------------------

std::optional<QDateTime> dateArg(const Args& args, const QString& key) {
    if (!args.has(key)) return std::nullopt;
    const QDateTime t = QDateTime::fromString(args.string(key), Qt::ISODateWithMs);
    if (!t.isValid()) fail("invalid-argument", u"\"%1\" must be an ISO-8601 date and time."_s.arg(key));
    return t;
}

QVariant exportUserData(Backend& b, const Args& args, const QString& uid) {
    requireCaller(uid);
    const QString range = args.string(u"range"_s);
    const QDateTime now = b.clock().now();
    std::optional<QDateTime> from, to;
    if (range == u"all_time"_s) {
    } else if (range == u"thirty_days"_s) {
        from = now.addDays(-30);
    } else if (range == u"ninety_days"_s) {
        from = now.addDays(-90);
    } else if (range == u"custom"_s) {
        from = dateArg(args, u"from"_s);
        to = dateArg(args, u"to"_s);
        if (!from || !to) fail("invalid-argument", u"A custom range needs \"from\" and \"to\"."_s);
        // A "to" at midnight names a whole day: it is included.
        if (to->time() == QTime(0, 0)) to = to->addDays(1);
        if (*from >= *to) fail("invalid-argument", u"\"from\" must lie before \"to\"."_s);
    } else {
        fail("invalid-argument", u"\"range\" must be all_time, thirty_days, ninety_days or custom."_s);
    }
    QVariantMap payload = UserData::exportArchive(b.documentStore(), uid, from, to);
    payload.insert(u"exportedAt"_s, now.toString(Qt::ISODateWithMs));
    payload.insert(u"range"_s, range);
    payload.insert(u"from"_s, from ? QVariant(from->toString(Qt::ISODateWithMs)) : QVariant());
    payload.insert(u"to"_s, to ? QVariant(to->toString(Qt::ISODateWithMs)) : QVariant());
    payload.insert(u"userId"_s, uid);
    const QString filename = u"vornix-data-export-%1.json"_s.arg(now.toUTC().toString(u"yyyyMMdd-HHmmss"_s));
    return QVariantMap{{u"filename"_s, filename}, {u"payload"_s, payload}};
}

constexpr qsizetype kMaxImportedTitle = 500;

QVariant importAIData(Backend& b, const Args& args, const QString& uid) {
    requireCaller(uid);
    const QString provider = args.string(u"provider"_s).left(40);
    const QString filename = args.string(u"filename"_s);
    const QString content = args.string(u"content"_s);
    const QList<ImportedConversation> conversations = ConversationImport::parse(filename, content);
    DocumentStore& store = b.documentStore();
    const auto user = b.auth().userById(uid);
    QString name = user ? user->displayName : QString();
    if (name.isEmpty() && user && !user->email.isEmpty()) name = user->email.section(u'@', 0, 0);
    if (name.isEmpty()) name = u"User"_s;
    const QVariantMap member{{u"uid"_s, uid},
                             {u"name"_s, name},
                             {u"email"_s, user ? user->email : QString()},
                             {u"avatar"_s, user ? user->photoURL : QString()},
                             {u"joinedAt"_s, b.clock().now().toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s)}};
    const auto stamp = [](qint64 ms) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(ms)); };
    // A conversation the file gives no time at all keeps its place in the file, a millisecond after the
    // one before it: one commit time for all would leave their order to chance.
    const qint64 importedAt = b.clock().nowMs();
    qint64 untimed = 0;
    int messages = 0;
    // Every write is made before the first is committed: a file the store would refuse part of fails
    // here, with nothing written.
    QList<std::pair<QString, QList<Write>>> threads;
    for (const ImportedConversation& c : conversations) {
        const QString id = DocumentStore::newDocumentId();
        const QString path = u"users/%1/threads/%2"_s.arg(uid, id);
        // The title as the export stored it (a renamed one included), bounded only against abuse.
        QString title = c.title.left(kMaxImportedTitle);
        if (title.trimmed().isEmpty()) title = u"New Chat"_s;
        const QString firstPrompt = c.messages.first().text;
        std::optional<qint64> lastMessage;
        for (const ImportedMessage& m : c.messages)
            if (m.createdAtMs) lastMessage = std::max(lastMessage.value_or(*m.createdAtMs), *m.createdAtMs);
        const qint64 created = c.createdAtMs    ? *c.createdAtMs
                               : c.messages.first().createdAtMs ? *c.messages.first().createdAtMs
                                                                : importedAt + untimed++;
        // The export's own order of activity stands: its updatedAt, else the newest message.
        const qint64 updated = std::max(created, c.updatedAtMs.value_or(lastMessage.value_or(created)));
        QList<Write> writes{Write::set(path, {{u"id"_s, id},
                                              {u"userId"_s, uid},
                                              {u"title"_s, title},
                                              {u"titleLowercase"_s, title.toLower()},
                                              {u"titleWords"_s, titleWords(title)},
                                              {u"firstPrompt"_s, firstPrompt},
                                              {u"files"_s, QVariant()},
                                              {u"isPinned"_s, c.pinned},
                                              {u"isGroup"_s, false},
                                              {u"isIncognito"_s, c.incognito},
                                              {u"members"_s, QVariantList{uid}},
                                              {u"memberDetails"_s, QVariantList{member}},
                                              {u"isPublic"_s, false},
                                              {u"permission"_s, u"private"_s},
                                              {u"importedFrom"_s, provider},
                                              {u"createdAt"_s, stamp(created)},
                                              {u"updatedAt"_s, stamp(updated)}})};
        qint64 order = created;
        for (const ImportedMessage& m : c.messages) {
            const QString chatId = DocumentStore::newDocumentId();
            // A message without a time keeps its place, a millisecond after the one before it.
            const qint64 at = m.createdAtMs.value_or(order + 1);
            order = at;
            writes.append(Write::set(path + u"/chats/"_s + chatId,
                                     {{u"id"_s, chatId},
                                      {u"chatId"_s, chatId},
                                      {u"threadId"_s, id},
                                      {u"authorId"_s, m.fromUser ? uid : u"vornix"_s},
                                      {u"role"_s, m.fromUser ? u"User"_s : u"Assistant"_s},
                                      {u"sender"_s, m.fromUser ? uid : u"Vornix"_s},
                                      {u"text"_s, m.text},
                                      {u"status"_s, u"completed"_s},
                                      {u"createdAt"_s, stamp(at)},
                                      {u"updatedAt"_s, stamp(at)}}));
            ++messages;
        }
        threads.append({path, std::move(writes)});
    }
    // A thread can take more than one batch; when a later one fails, the threads written so far are
    // removed again, so the import is taken whole or not at all and a retry makes no duplicates.
    QStringList written;
    try {
        for (const auto& [path, writes] : std::as_const(threads)) {
            written.append(path);
            for (qsizetype i = 0; i < writes.size(); i += DocumentStore::kMaxWritesPerBatch)
                store.commit(kAdmin, writes.mid(i, DocumentStore::kMaxWritesPerBatch));
        }
    } catch (...) {
        for (const QString& path : std::as_const(written)) {
            try {
                UserData::deleteThread(store, path);
            } catch (const std::exception& e) {
                qCWarning(lcFunctions).noquote() << "Functions: an import could not be taken back:" << e.what();
            }
        }
        throw;
    }
    return QVariantMap{{u"success"_s, true},
                       {u"threadsImported"_s, int(conversations.size())},
                       {u"messagesImported"_s, messages}};
}

QVariant notAvailable(const Args& args, const QString& uid, const QString& what) {
    requireCaller(uid);
    args.string(u"text"_s);
    args.string(u"accessToken"_s);
    fail("unavailable", what + u" is not available on this system: there is no Google account service here."_s);
}

// ---- speech ----------------------------------------------------------------------------------------

QCoro::Task<QVariant> generateAudio(Backend& b, Args args, QString uid) {
    requireCaller(uid);
    const QString threadId = threadIdArg(args);
    const QString chatId = documentId(args, u"chatId"_s);
    const QString locale = args.string(u"locale"_s);
    static const QRegularExpression localeRe(u"^[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8})?$"_s);
    if (!localeRe.match(locale).hasMatch()) fail("invalid-argument", u"\"locale\" is not a locale code."_s);
    DocumentStore& store = b.documentStore();
    const ThreadRef t = callersThread(store, args, threadId, uid);
    const QString chatPath = t.path + u"/chats/"_s + chatId;
    const auto stored = store.get(kAdmin, chatPath);
    if (!stored.exists) fail("not-found", u"No such message."_s);
    // The message's own text is spoken, whatever the caller sends: the audio is stored for every
    // member of the thread as this message's speech.
    const QString text = stored.data.value(u"text"_s).toString().trimmed().left(SpeechSynthesizer::kMaxCharacters);
    if (text.isEmpty()) fail("invalid-argument", u"The message has no text to read."_s);

    const QString voice = SpeechSynthesizer::voiceFor(locale);
    const QByteArray wav = co_await SpeechSynthesizer::synthesize(text, voice);
    storage::StorageService& storage = b.storage();
    const QString objectPath = u"users/%1/threads/%2/audio/%3_%4.wav"_s.arg(t.owner, threadId, chatId, locale);
    const auto object = storage.blobs().putBytes(objectPath, wav, u"audio/wav"_s, t.owner);
    const qint64 expires = b.clock().nowMs() / 1000 + kAudioUrlLifetimeSecs;
    const QString url = storage.server().signedUrlFor(object, expires);
    const auto chat = store.get(kAdmin, chatPath);
    if (chat.exists) {
        QVariantMap urls = chat.data.value(u"audioUrls"_s).toMap();
        urls.insert(locale, url);
        store.commit(kAdmin, {Write::update(chatPath, {{u"audioUrls"_s, urls}})});
    }
    co_return QVariantMap{{u"audioUrl"_s, url}, {u"expiresAt"_s, expires}};
}

// ---- the conversation ------------------------------------------------------------------------------

QString systemInstruction(DocumentStore& store, const ThreadRef& t, const std::optional<QString>& projectId) {
    QString s = u"You are Vornix, an Afrocentric AI companion for people of Africa and the diaspora. Answer in "
                u"the language of the user's message, with care for culture and context. Use Markdown."_s;
    if (!projectId || projectId->isEmpty()) return s;
    const auto project = store.get(kAdmin, u"users/%1/projects/%2"_s.arg(t.owner, *projectId));
    if (!project.exists) return s;
    const QVariantMap p = project.data;
    s += u"\n\nThis conversation belongs to the project \"%1\"."_s.arg(p.value(u"title"_s).toString());
    QString goals = p.value(u"goals"_s).toString();
    if (goals.trimmed().isEmpty()) goals = p.value(u"description"_s).toString();
    if (!goals.trimmed().isEmpty()) s += u"\nProject goals: "_s + goals.trimmed();
    if (const QString i = p.value(u"instructions"_s).toString().trimmed(); !i.isEmpty())
        s += u"\nProject instructions (follow them):\n"_s + i;
    if (const QString m = p.value(u"memory"_s).toString().trimmed(); !m.isEmpty())
        s += u"\nProject memory (what you know from earlier work in this project"_s +
             (p.value(u"memoryMode"_s).toString() == u"project_only"_s ? u", and nothing from outside it):\n"_s
                                                                        : u"):\n"_s) +
             m;
    return s;
}

QString withFiles(const QString& text, const QVariantList& files) {
    if (files.isEmpty()) return text;
    QString s = text + u"\n\nAttached files:"_s;
    for (const QVariant& f : files) {
        const QVariantMap m = f.toMap();
        s += u"\n- %1 (%2): %3"_s.arg(m.value(u"name"_s).toString(), m.value(u"type"_s).toString(),
                                     m.value(u"url"_s).toString());
    }
    return s;
}

struct Answer {
    QString text;  // without markers: what the stored message says
    bool isImage = false;
    bool isVideo = false;
    QString mediaUrl;
    QString safetyVerdict;  // the model's own, when it flagged the answer
};

QCoro::Task<Answer> offlineAnswer(Backend& b, QString prompt, QString intent, FunctionsService::ChunkFn onChunk) {
    Answer a;
    switch (OfflineResponder::kindOf(prompt, intent)) {
    case OfflineResponder::Kind::Picture:
        onChunk(u"__IMG_GENERATING__\n"_s);
        co_await pause();
        a.isImage = true;
        a.mediaUrl = OfflineMedia::pictureUrl(b.storage());
        a.text = u"Here is your Afrocentric generated artwork: \"%1\""_s.arg(prompt);
        onChunk(u"__IMG_URL__:"_s + a.mediaUrl + u'\n');
        onChunk(a.text);
        break;
    case OfflineResponder::Kind::Video:
        onChunk(u"__VID_GENERATING__\n"_s);
        onChunk(u"__VID_PROGRESS__:Composing the scene...\n"_s);
        co_await pause();
        onChunk(u"__VID_PROGRESS__:Rendering the video...\n"_s);
        co_await pause();
        a.isVideo = true;
        a.mediaUrl = OfflineMedia::videoUrl(b.storage());
        a.text = u"Here is your premium cinema rendering: \"%1\""_s.arg(prompt);
        onChunk(u"__VID_URL__:"_s + a.mediaUrl + u'\n');
        onChunk(a.text);
        break;
    case OfflineResponder::Kind::Text: {
        a.text = OfflineResponder::cannedAnswer(prompt);
        const QStringList words = a.text.split(u' ');
        for (qsizetype i = 0; i < words.size(); i += 3) {
            QString piece = words.mid(i, 3).join(u' ');
            if (i + 3 < words.size()) piece += u' ';
            onChunk(piece);
            co_await pause();
        }
    }
    }
    co_return a;
}

// A picture from the image model (with a key): the same markers as the shipped picture, but a
// failure ends the stream in an error.
QCoro::Task<Answer> pictureAnswer(Backend& b, ThreadRef t, QString threadId, QString prompt, QVariantList files,
                                  FunctionsService::ChunkFn onChunk) {
    onChunk(u"__IMG_GENERATING__\n"_s);
    const QString owner = t.owner;
    const GeneratedPicture picture = co_await PictureModel::generate(b, owner, threadId, prompt, files);
    Answer a;
    a.isImage = true;
    a.mediaUrl = picture.url;
    a.text = picture.text.isEmpty() ? u"Here is your Afrocentric generated artwork: \"%1\""_s.arg(prompt) : picture.text;
    onChunk(u"__IMG_URL__:"_s + a.mediaUrl + u'\n');
    onChunk(a.text);
    co_return a;
}

// The asker's own preferences shape the answer; their earlier conversations reach it only in a thread
// of their own that is neither private nor shared with a group, so nothing of one conversation shows
// up where someone else reads along or where the user asked to be forgotten.
QString askersPreferences(DocumentStore& store, const ThreadRef& t, const QString& uid, const QString& question) {
    const QVariantMap profile = store.get(kAdmin, u"users/"_s + uid).data;
    QString s = AnswerPreferences::instruction(store, profile);
    const bool privateOrShared = t.data.value(u"isIncognito"_s).toBool() || t.data.value(u"isGroup"_s).toBool() ||
                                 t.data.value(u"members"_s).toList().size() > 1;
    if (t.owner == uid && !privateOrShared) s += AnswerPreferences::earlierConversations(store, uid, t.path, profile, question);
    return s;
}

QCoro::Task<Answer> modelAnswer(Backend& b, DocumentStore& store, ThreadRef t, QString uid, std::optional<QString> projectId,
                                QString userMessagePath, QString prompt, FunctionsService::ChunkFn onChunk) {
    ai::GeminiRequest request;
    request.model = b.settings().chatModel;
    request.systemInstruction = systemInstruction(store, t, projectId) + askersPreferences(store, t, uid, prompt);
    // The project's context files: their text in the instruction, PDFs and pictures with this message.
    ProjectContext context;
    if (projectId && !projectId->isEmpty()) context = ProjectContext::read(store, b.storage(), t.owner, *projectId);
    request.systemInstruction += context.text;
    // The conversation so far (oldest first), this message last.
    auto history = store.runQuery(
        kAdmin, Query::collection(t.path + u"/chats"_s).orderedBy(u"createdAt"_s, true).limitedTo(kHistoryMessages + 1));
    std::reverse(history.begin(), history.end());
    for (const auto& m : history) {
        if (m.path == userMessagePath) continue;
        const QString text = m.data.value(u"text"_s).toString();
        if (text.isEmpty()) continue;
        request.addTurn(m.data.value(u"role"_s).toString() == u"User"_s ? u"user"_s : u"model"_s, text);
    }
    request.addTurn(u"user"_s, prompt, context.parts);
    ai::GeminiClient client = b.gemini();
    Answer a;
    const std::function<void(const QString&)> forward = [onChunk](const QString& piece) { onChunk(piece); };
    const ai::GeminiStreamed streamed = co_await client.streamGenerateContent(request, forward);
    a.text = streamed.text;
    a.safetyVerdict = streamed.safetyVerdict;
    co_return a;
}

QCoro::Task<QVariant> chatWithAI(Backend& b, Args args, QString uid, FunctionsService::ChunkFn onChunk) {
    requireCaller(uid);
    const QString text = args.string(u"text"_s);
    const QString threadId = threadIdArg(args);
    auto projectId = args.optString(u"projectId"_s);
    if (projectId && !projectId->isEmpty()) projectId = documentId(args, u"projectId"_s);
    const QVariantList files = checkedFiles(args);
    const QString intent = args.optString(u"intent"_s).value_or(QString());
    if (text.trimmed().isEmpty() && files.isEmpty()) fail("invalid-argument", u"\"text\" must not be empty."_s);
    if (text.size() > 100000) fail("invalid-argument", u"\"text\" is too long."_s);

    DocumentStore& store = b.documentStore();
    const ThreadRef t = callersThread(store, args, threadId, uid);
    // The project of the thread's owner reaches the prompt only when the owner asks: a member's
    // call never reads the owner's project (nor one of the member's own into another's thread).
    if (t.owner != uid) projectId.reset();
    const QString chats = t.path + u"/chats/"_s;
    const QString userChatId = DocumentStore::newDocumentId();
    QVariantMap userMessage{{u"id"_s, userChatId},
                            {u"chatId"_s, userChatId},
                            {u"authorId"_s, uid},
                            {u"threadId"_s, threadId},
                            {u"role"_s, u"User"_s},
                            {u"sender"_s, uid},
                            {u"text"_s, text},
                            {u"files"_s, files.isEmpty() ? QVariant() : QVariant(files)},
                            {u"status"_s, u"completed"_s},
                            {u"isImage"_s, false},
                            {u"isVideo"_s, false},
                            {u"createdAt"_s, serverTime()},
                            {u"updatedAt"_s, serverTime()}};
    if (!intent.isEmpty()) userMessage.insert(u"intent"_s, intent);
    store.commit(kAdmin, {Write::set(chats + userChatId, userMessage), Write::update(t.path, {{u"updatedAt"_s, serverTime()}})});

    const OfflineResponder::Kind kind = OfflineResponder::kindOf(text, intent);
    const bool useModel = b.settings().hasGeminiKey() && kind == OfflineResponder::Kind::Text;
    const bool usePictureModel = b.settings().hasGeminiKey() && kind == OfflineResponder::Kind::Picture;
    // A question that names one of the operator's review terms is answered, but nothing of the answer
    // reaches anyone before a reviewer has accepted it: not a single streamed piece.
    const QString reviewTerm = AnswerReview::matchingTerm(b.settings().reviewTerms, text);
    const FunctionsService::ChunkFn heldBack = [](const QString&) {};
    const FunctionsService::ChunkFn toAsker = reviewTerm.isEmpty() ? onChunk : heldBack;
    Answer answer;
    // Arguments of an awaited call are named first: g++ 12 mishandles temporaries there.
    if (usePictureModel) {
        answer = co_await pictureAnswer(b, t, threadId, text, files, toAsker);
    } else if (useModel) {
        const QString userPath = chats + userChatId;
        const QString prompt = withFiles(text, files);
        answer = co_await modelAnswer(b, store, t, uid, projectId, userPath, prompt, toAsker);
    } else {
        answer = co_await offlineAnswer(b, text, intent, toAsker);
    }
    const QString heldFor = !reviewTerm.isEmpty()               ? u"term:"_s + reviewTerm
                            : !answer.safetyVerdict.isEmpty() ? u"model:"_s + answer.safetyVerdict
                                                              : QString();

    const QString answerId = DocumentStore::newDocumentId();
    QVariantMap stored{{u"id"_s, answerId},
                       {u"chatId"_s, answerId},
                       {u"authorId"_s, uid},   // whoever asked: their pictures are listed as theirs
                       {u"threadId"_s, threadId},
                       {u"role"_s, u"Assistant"_s},
                       {u"sender"_s, u"Vornix"_s},
                       {u"text"_s, answer.text},
                       {u"status"_s, u"completed"_s},
                       {u"isImage"_s, answer.isImage},
                       {u"isVideo"_s, answer.isVideo},
                       {u"timesRegenerated"_s, 0},
                       {u"previousPrompt"_s, text},
                       {u"createdAt"_s, serverTime()},
                       {u"updatedAt"_s, serverTime()}};
    if (answer.isImage) stored.insert(u"generatedImage"_s, answer.mediaUrl);
    if (answer.isVideo) stored.insert(u"generatedVideo"_s, answer.mediaUrl);
    if (!answer.mediaUrl.isEmpty()) stored.insert(u"mediaUrl"_s, answer.mediaUrl);
    QList<Write> writes{Write::set(chats + answerId, stored)};
    if (!heldFor.isEmpty()) writes = AnswerReview::hold(chats + answerId, stored, uid, text, heldFor);
    writes.append(Write::update(t.path, {{u"updatedAt"_s, serverTime()}}));
    store.commit(kAdmin, writes);
    onChunk(QString::fromLatin1(FunctionsService::kCompletedChunk));
    // A held answer says nothing to anyone until it is reviewed; the review's decision is pushed then.
    if (!heldFor.isEmpty())
        co_return QVariantMap{{u"success"_s, true},
                              {u"threadId"_s, threadId},
                              {u"chatId"_s, answerId},
                              {u"userChatId"_s, userChatId},
                              {u"text"_s, QString()}};

    // The owner hears of the answer when the window is not in front (the topic is the user's id).
    const QString body = answer.text.left(120);
    b.messaging().send(u"/topics/"_s + t.owner,
                       {{u"threadId"_s, threadId}, {u"chatId"_s, answerId}, {u"mediaUrl"_s, answer.mediaUrl},
                        {u"title"_s, u"Vornix"_s}, {u"body"_s, body}},
                       {{u"title"_s, u"Vornix replied"_s}, {u"body"_s, body}});
    co_return QVariantMap{{u"success"_s, true},
                          {u"threadId"_s, threadId},
                          {u"chatId"_s, answerId},
                          {u"userChatId"_s, userChatId},
                          {u"text"_s, answer.text}};
}

// ---- the table -------------------------------------------------------------------------------------

using Sync = QVariant (*)(Backend&, const Args&, const QString&);
struct Entry {
    const char* name;
    Sync sync;
};

const Entry kSync[] = {
    {"authSetup", authSetup},
    {"linkedAccount", linkedAccount},
    {"endAuthSession", endAuthSession},
    {"authCustomToken", authCustomToken},
    {"deleteAccount", deleteAccount},
    {"deleteThread", deleteThread},
    {"reportResponse", reportResponse},
    {"chatWithSupportAgent", chatWithSupportAgent},
    {"exportUserData", exportUserData},
    {"importAIData", importAIData},
    {"exportToDocs", [](Backend&, const Args& a, const QString& u) { return notAvailable(a, u, u"Export to Google Docs"_s); }},
    {"draftInGmail", [](Backend&, const Args& a, const QString& u) { return notAvailable(a, u, u"Drafting in Gmail"_s); }},
};

const Entry* syncEntry(const QString& name) {
    for (const Entry& e : kSync)
        if (name == QLatin1StringView(e.name)) return &e;
    return nullptr;
}

bool isWarmCall(const QVariant& data) {
    return bridge::isMap(data) && data.toMap().value(u"isWarm"_s).typeId() == QMetaType::Bool &&
           data.toMap().value(u"isWarm"_s).toBool();
}

}  // namespace

FunctionsService::FunctionsService(Backend& backend) : _backend(backend) {}

void FunctionsService::setOfflineChunkDelayMs(int ms) { g_chunkDelayMs = ms; }

bool FunctionsService::exists(const QString& name) {
    return syncEntry(name) || name == u"chatWithAI"_s || name == u"generateAudio"_s;
}

bool FunctionsService::isStreamed(const QString& name) { return name == u"chatWithAI"_s; }

namespace {
// A store failure inside a function reaches the caller with the store's own code ("invalid-argument"
// for a document too large, ...); only a failure of the store itself stays a plain internal error.
[[noreturn]] void rethrowStoreError(const docstore::Error& e) {
    if (e.code() == docstore::ErrorCode::Internal || e.code() == docstore::ErrorCode::DataLoss ||
        e.code() == docstore::ErrorCode::Unknown) {
        qCWarning(lcFunctions).noquote() << "Functions: store failure:" << e.message();
        fail("internal", u"An internal error occurred."_s);
    }
    throw ServiceError(e.codeName(), e.message());
}
}  // namespace

QCoro::Task<QVariant> FunctionsService::call(QString name, QVariant data, QString callerUid) {
    try {
        QVariant result = co_await run(std::move(name), std::move(data), std::move(callerUid));
        co_return result;
    } catch (const docstore::Error& e) {
        rethrowStoreError(e);
    }
}

namespace {
// A call made under a sign-in session the user has ended is refused: ending a session must end what
// it can do. "endAuthSession" names its target in "session", not the caller's own; "authSetup" is
// refused too, so an ended id is never made active again.
void refuseEndedSession(Backend& b, const QString& name, const QVariant& data, const QString& uid) {
    if (uid.isEmpty() || name == u"endAuthSession"_s || !bridge::isMap(data)) return;
    const QVariant session = data.toMap().value(u"session"_s);
    if (session.typeId() != QMetaType::QString) return;
    const QString id = session.toString();
    if (id.isEmpty() || id.contains(u'/') || id == u"."_s || id == u".."_s) return;
    const auto doc = b.documentStore().get(kAdmin, u"users/%1/sessions/%2"_s.arg(uid, id));
    const QVariant active = doc.data.value(u"isActive"_s);
    if (doc.exists && active.typeId() == QMetaType::Bool && !active.toBool())
        fail("unauthenticated", u"This sign-in session has ended."_s);
}
}  // namespace

void FunctionsService::noteSessionUse(const QString& callerUid) {
    AuthService& accounts = _backend.auth();
    const QString session = accounts.currentSession();
    if (callerUid.isEmpty() || callerUid != accounts.currentUid() || session.isEmpty()) return;
    const QString path = u"users/%1/sessions/%2"_s.arg(callerUid, session);
    const qint64 now = _backend.clock().nowMs();
    const auto last = _sessionUsedAt.constFind(path);
    if (last != _sessionUsedAt.constEnd() && now - *last < kSessionUseResolutionMs) return;
    DocumentStore& store = _backend.documentStore();
    const auto doc = store.get(kAdmin, path);
    if (!doc.exists || doc.data.value(u"isActive"_s) == QVariant(false)) return;
    store.commit(kAdmin, {Write::update(path, {{u"lastUsedAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(now))}})});
    _sessionUsedAt.insert(path, now);
}

QCoro::Task<QVariant> FunctionsService::run(QString name, QVariant data, QString callerUid) {
    if (!exists(name)) fail("not-found", u"No function named \"%1\"."_s.arg(name.left(80)));
    if (isWarmCall(data)) co_return QVariantMap{{u"warm"_s, true}};
    refuseEndedSession(_backend, name, data, callerUid);
    noteSessionUse(callerUid);
    const Args args(data);
    if (const Entry* e = syncEntry(name)) co_return toPlain(e->sync(_backend, args, callerUid));
    QVariant result;
    if (name == u"generateAudio"_s) {
        result = co_await generateAudio(_backend, args, callerUid);
    } else {
        // chatWithAI called without streaming: the chunks are dropped, the result stands.
        const ChunkFn drop = [](const QString&) {};
        result = co_await chatWithAI(_backend, args, callerUid, drop);
    }
    co_return toPlain(result);
}

QCoro::Task<QVariant> FunctionsService::stream(QString name, QVariant data, QString callerUid, ChunkFn onChunk) {
    if (!isStreamed(name)) {
        QVariant result = co_await call(name, data, callerUid);
        co_return result;
    }
    if (isWarmCall(data)) co_return QVariantMap{{u"warm"_s, true}};
    try {
        refuseEndedSession(_backend, name, data, callerUid);
        noteSessionUse(callerUid);
        const Args args(data);
        const QVariant result = co_await chatWithAI(_backend, args, callerUid, onChunk);
        co_return toPlain(result);
    } catch (const docstore::Error& e) {
        rethrowStoreError(e);
    }
}

}  // namespace backend::functions
