/*
 * Runs the conversation screen's gateway and uploader against an embedded document store kept in a
 * temporary directory. Screen reads, watches and user-document writes go through the store as the
 * signed-in caller, so its access rules apply, while the seeding helpers write as admin. TestAuth
 * holds the current user, hands it to each new listener on a later event-loop turn, and forwards
 * every later change. Each sendMessageStream call is recorded in _calls and stores the user's
 * message only when listened to; the test then drives it by index with chunk, finish or
 * failStream. Uploads, file uploads, regenerations and guest sign-ins are kept in public members
 * for the test to inspect.
 */
#include "tests/app/pages/chat/chat_test_backend.h"

#include "docstore/field_value.h"
#include "docstore/timestamp.h"
#include "kit/async/error.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace chat_test {

// Two values are captured here: the user as of this call, and the change stream. Each listener
// subscribes to the changes at once, but gets the captured user only through a zero-delay timer.
// That value therefore arrives after listen has returned. The shared cancelled flag lets a
// subscription cancelled before the timer fires suppress that deferred value.
kit::Stream<std::optional<AuthUser>> TestAuth::authStateChanges() {
    // The current user first (on a later turn), then every change.
    auto current = _user;
    kit::Stream<std::optional<AuthUser>> changes = _changes.stream();
    return kit::Stream<std::optional<AuthUser>>([current, changes](kit::Stream<std::optional<AuthUser>>::Sink sink) {
        auto sub = std::make_shared<kit::Subscription>(changes.listen([sink](const auto& u) { sink.add(u); }));
        auto cancelled = std::make_shared<bool>(false);
        QTimer::singleShot(0, [sink, current, cancelled] {
            if (!*cancelled) sink.add(current);
        });
        // The flag is set before detaching, so a timer that is still pending adds nothing to a
        // sink whose subscription is already gone.
        return kit::Subscription([sub, cancelled] {
            *cancelled = true;
            sub->cancel();
        });
    });
}

// The stored user changes before listeners are told, so user() and caller() already report the new
// uid inside any listener. The last two AuthUser fields are left empty.
void TestAuth::signIn(const QString& uid, bool anonymous) {
    _user = AuthUser{uid, anonymous, std::nullopt, std::nullopt};
    _changes.add(_user);
}

// The store file sits inside _dir, so _dir must exist before _store opens it. The header declares
// _dir before _store, which gives that order.
ChatTestBackend::ChatTestBackend() { _store.open(_dir.path() + u"/store.sqlite"_s); }
ChatTestBackend::~ChatTestBackend() = default;

// The identity for every gateway operation: the signed-in uid, or no identity when signed out. The
// store's access rules then judge the screen's reads and writes as they would for that user.
docstore::AuthContext ChatTestBackend::caller() const {
    return _auth.user() ? docstore::AuthContext::user(_auth.user()->uid) : docstore::AuthContext::none();
}

void ChatTestBackend::put(const QString& path, const QVariantMap& data) {
    _store.commit(docstore::AuthContext::admin(), {docstore::Write::set(path, data)});
}

// Only the data map comes back. Unlike readThread, exists is not checked here.
QVariantMap ChatTestBackend::read(const QString& path) {
    return _store.get(docstore::AuthContext::admin(), path).data;
}

// The defaults describe a private, non-group thread whose only member is the owner. Each key in
// extra replaces or adds to them before the single admin write. For example, extra {isGroup: true}
// yields the same document with isGroup set to true.
void ChatTestBackend::makeThread(const QString& owner, const QString& threadId, const QVariantMap& extra) {
    QVariantMap data{{u"id"_s, threadId}, {u"userId"_s, owner}, {u"title"_s, u"Trip planning"_s},
                     {u"members"_s, QVariantList{owner}}, {u"isGroup"_s, false}, {u"isPublic"_s, false}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) data.insert(it.key(), it.value());
    put(u"users/%1/threads/%2"_s.arg(owner, threadId), data);
}

// Even i are the user's messages, sent by userUid; odd i are answers. Ids are padded to three
// digits, so i = 7 gives m007. createdAt rises by 1000 ms per index from a fixed base, so message
// 5 is exactly five seconds after message 0.
void ChatTestBackend::fillMessages(const QString& owner, const QString& threadId, int n, const QString& userUid) {
    QList<docstore::Write> writes;
    for (int i = 0; i < n; ++i) {
        const bool mine = i % 2 == 0;
        const QString id = u"m%1"_s.arg(i, 3, 10, QChar(u'0'));
        QVariantMap doc{{u"text"_s, mine ? u"Question %1"_s.arg(i) : u"Answer **%1** with some words to wrap."_s.arg(i)},
                        {u"sender"_s, mine ? userUid : u"Vornix"_s},
                        {u"threadId"_s, threadId},
                        {u"status"_s, u"completed"_s},
                        {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(1700000000000 + i * 1000))}};
        writes.append(docstore::Write::set(u"users/%1/threads/%2/chats/%3"_s.arg(owner, threadId, id), doc));
        // Writes go out in batches of at most 400. For n = 1000 the loop commits 400 and 400, and
        // the last 200 are committed after the loop.
        if (writes.size() == 400) {
            _store.commit(docstore::AuthContext::admin(), writes);
            writes.clear();
        }
    }
    if (!writes.isEmpty()) _store.commit(docstore::AuthContext::admin(), writes);
}

// The caller's identity and the query are fixed when the stream is built, not when it is listened
// to, so a later sign-in does not change an existing stream. Each listen registers its own store
// listener, and cancelling removes it. The raw store pointer means listeners must be cancelled
// before the backend is destroyed.
kit::Stream<QList<QVariantMap>> ChatTestBackend::watchMessages(const QString& owner, const QString& threadId, int limit) {
    docstore::DocumentStore* store = &_store;
    const docstore::AuthContext auth = caller();
    const docstore::Query query = docstore::Query::collection(u"users/%1/threads/%2/chats"_s.arg(owner, threadId))
                                      .orderedBy(u"createdAt"_s, true)
                                      .limitedTo(limit);
    return kit::Stream<QList<QVariantMap>>([store, auth, query](kit::Stream<QList<QVariantMap>>::Sink sink) {
        const auto id = store->listenQuery(
            auth, query,
            [sink](const docstore::QuerySnapshot& snap) {
                QList<QVariantMap> docs;
                for (const auto& d : snap.documents) {
                    QVariantMap m = d.data;
                    // The document id is inserted after the data is copied, so it overwrites any
                    // stored field that is also named id.
                    m.insert(u"id"_s, d.id());
                    docs.append(m);
                }
                sink.add(docs);
            },
            [sink](const docstore::Error& e) { sink.addError(kit::Error{u"store"_s, e.message()}); });
        return kit::Subscription([store, id] { store->removeListener(id); });
    });
}

// The read is done before the task first returns. A missing document yields nullopt rather than an
// empty map.
QCoro::Task<std::optional<QVariantMap>> ChatTestBackend::readThread(QString owner, QString threadId) {
    const auto snap = _store.get(caller(), u"users/%1/threads/%2"_s.arg(owner, threadId));
    co_return snap.exists ? std::optional<QVariantMap>(snap.data) : std::nullopt;
}

kit::Stream<std::optional<QVariantMap>> ChatTestBackend::watchThread(const QString& owner, const QString& threadId) {
    docstore::DocumentStore* store = &_store;
    const docstore::AuthContext auth = caller();
    const QString path = u"users/%1/threads/%2"_s.arg(owner, threadId);
    using Doc = std::optional<QVariantMap>;
    return kit::Stream<Doc>([store, auth, path](kit::Stream<Doc>::Sink sink) {
        // A snapshot whose document does not exist is emitted as nullopt, so deleting the thread
        // reaches listeners as an empty value rather than an error.
        const auto id = store->listenDocument(
            auth, path, [sink](const docstore::DocumentSnapshot& snap) { sink.add(snap.exists ? Doc(snap.data) : std::nullopt); },
            [sink](const docstore::Error& e) { sink.addError(kit::Error{u"store"_s, e.message()}); });
        return kit::Subscription([store, id] { store->removeListener(id); });
    });
}

QCoro::Task<std::optional<QVariantMap>> ChatTestBackend::readUserDoc(QString uid) {
    const auto snap = _store.get(caller(), u"users/"_s + uid);
    co_return snap.exists ? std::optional<QVariantMap>(snap.data) : std::nullopt;
}

QCoro::Task<> ChatTestBackend::updateUserDoc(QString uid, QVariantMap fields) {
    // A merge write made as the caller: only the given fields change, and the access rules decide
    // whether this user may write the document.
    _store.commit(caller(), {docstore::Write::setMerge(u"users/"_s + uid, fields)});
    co_return;
}

// The pair is only recorded; no file is read and the store is untouched. The returned address is a
// fixed prefix followed by storagePath.
QCoro::Task<QString> ChatTestBackend::uploadFile(QString localPath, QString storagePath) {
    fileUploads.emplace_back(localPath, storagePath);
    co_return u"https://storage.test/"_s + storagePath;
}

// The call is registered at once, so its position in calls() is the index that chunk, finish and
// failStream take. The uid is taken now, not at listen time. The user's message is written only
// inside the listen body, which also sets listened.
kit::Stream<ChatStreamEvent> ChatTestBackend::sendMessageStream(OrderedFields payload) {
    auto call = std::make_shared<Call>();
    call->payload = payload.toMap();
    call->uid = _auth.user() ? _auth.user()->uid : QString();
    _calls.push_back(call);
    ChatTestBackend* self = this;
    return kit::Stream<ChatStreamEvent>([self, call](kit::Stream<ChatStreamEvent>::Sink sink) {
        call->listened = true;
        // The backend stores the user's message as the call starts.
        const QVariantMap p = call->payload;
        QVariantMap doc{{u"text"_s, p.value(u"text"_s)},
                        {u"sender"_s, call->uid},
                        {u"authorId"_s, call->uid},
                        {u"threadId"_s, p.value(u"threadId"_s)},
                        {u"files"_s, p.value(u"files"_s)},
                        {u"status"_s, u"completed"_s},
                        {u"createdAt"_s, docstore::FieldValue::serverTimestamp().toVariant()}};
        const QString path = u"users/%1/threads/%2/chats"_s.arg(call->uid, p.value(u"threadId"_s).toString());
        // The last '/'-separated segment of the string returned by add is kept as the id. For
        // example, "users/u1/threads/t1/chats/abc" gives "abc".
        call->userMessageId = self->store().add(docstore::AuthContext::admin(), path, doc).section(u'/', -1);
        kit::Stream<ChatStreamEvent> events = call->events.stream();
        // The controller's events, errors and close are forwarded to the listener. Returning this
        // subscription means cancelling the outer stream detaches from the controller.
        return events.listen([sink](const ChatStreamEvent& e) { sink.add(e); },
                             [sink](const kit::Error& e) { sink.addError(e); }, [sink] { sink.close(); });
    });
}

void ChatTestBackend::chunk(int call, const QString& text) {
    // at() is used, so an index past the recorded calls throws std::out_of_range instead of
    // reading out of range.
    _calls.at(size_t(call))->events.add(ChatStreamEvent{ChatStreamEvent::Kind::Chunk, text});
}

// The answer is written to the same chats collection as the user's message before the end-marker
// chunk is sent. A listener that sees the marker can therefore already find the stored answer. The
// controller itself is not closed here.
void ChatTestBackend::finish(int call, const QString& answer) {
    auto& c = *_calls.at(size_t(call));
    const QString path = u"users/%1/threads/%2/chats"_s.arg(c.uid, c.payload.value(u"threadId"_s).toString());
    _store.add(docstore::AuthContext::admin(), path,
               {{u"text"_s, answer},
                {u"sender"_s, u"Vornix"_s},
                {u"threadId"_s, c.payload.value(u"threadId"_s)},
                {u"status"_s, u"completed"_s},
                {u"createdAt"_s, docstore::FieldValue::serverTimestamp().toVariant()}});
    c.events.add(ChatStreamEvent{ChatStreamEvent::Kind::Chunk, u"COMPLETED_STREAMING"_s});
}

void ChatTestBackend::failStream(int call, const QString& error) {
    // The failure reaches the listener as a kit error with the code "internal".
    _calls.at(size_t(call))->events.addError(kit::Error{u"internal"_s, error});
}

QCoro::Task<> ChatTestBackend::triggerVornixResponse(QString owner, QString threadId, QString messageId, QString prompt) {
    regenerations.push_back({owner, threadId, messageId, prompt});
    // The first step of the real operation: the answer is reset in place (as the caller, so the
    // access rules decide whether this caller may).
    QVariantMap reset;
    // The counter is incremented through the store's increment transform rather than a read
    // followed by a write.
    reset.insert(u"timesRegenerated"_s, docstore::FieldValue::increment(1).toVariant());
    _store.commit(caller(), {docstore::Write::update(u"users/%1/threads/%2/chats/%3"_s.arg(owner, threadId, messageId), reset)});
    co_return;
}

QCoro::Task<> ChatTestBackend::signInAnonymously() {
    // The anonymous user always gets the fixed uid guest-1. Listeners hear of it through
    // TestAuth's change stream.
    ++guestSignIns;
    _auth.signIn(u"guest-1"_s, true);
    co_return;
}

std::shared_ptr<UploadTask> ChatTestBackend::start(const QString& localPath, const QString& storagePath) {
    // With failUploadsAtOnce set, the throw happens before any task is made or recorded, so
    // uploads stays unchanged.
    if (failUploadsAtOnce) throw kit::ErrorException(kit::Error{u"storage"_s, u"quota exceeded"_s});
    // The returned task does nothing until the test calls its step, finish or fail, and cancel
    // only sets its flag.
    auto task = std::make_shared<TestUpload>();
    task->localPath = localPath;
    task->storagePath = storagePath;
    uploads.push_back(task);
    return task;
}

}  // namespace chat_test
