/*
 * Serves the embedded document store to the App over a method channel. Each registration creates a
 * FirestoreBridge owned by its registrar. The bridge turns get, runQuery, commit, listen and
 * unlisten calls into store requests and answers as the user of its seat, or else as the
 * process-wide provider's user. It pushes live snapshots and listener errors on the snapshot
 * channel. Malformed arguments throw docstore::Error with invalid-argument, and handle turns that,
 * like the store's own errors, into a channel error. Document data bound for the App passes
 * through the installed text rewriter first.
 */
#include "plugins/cloud_firestore/host/cloud_firestore_plugin.h"

#include "backend/auth/auth_service.h"
#include "backend/runtime/seat.h"
#include "docstore/document_store.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/cloud_firestore/protocol.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace plugins::cloud_firestore {

namespace {

Q_LOGGING_CATEGORY(lcFirestore, "vornix.firestore")

CloudFirestorePlugin::AuthContextProvider g_provider;
// Answers for currentAuth while no provider is set; it stays default-constructed until
// setTestAuthContext is called.
docstore::AuthContext g_testContext;
class FirestoreBridge;
// Holds only bridges without a seat; authContextChanged reauthenticates just these.
QList<FirestoreBridge*> g_bridges;  // the live ones (one per registration)

docstore::AuthContext currentAuth() { return g_provider ? g_provider() : g_testContext; }

// Every parse failure leaves through here; handle catches the docstore::Error and replies with its
// code and message.
[[noreturn]] void badRequest(const QString& what) { throw docstore::Error(docstore::ErrorCode::InvalidArgument, what); }

QVariantMap requireMap(const QVariant& v, const char* what) {
    // The check is on the exact type, so a value that merely converts to a map is still rejected.
    if (v.metaType().id() != QMetaType::QVariantMap) badRequest(u"Expected a map for "_s + QLatin1String(what));
    return v.toMap();
}

QString requireText(const QVariantMap& m, QLatin1String key) {
    const QVariant v = m.value(key);
    if (v.metaType().id() != QMetaType::QString) badRequest(u"Expected a text for "_s + key);
    return v.toString();
}

QVariantList requireList(const QVariant& v, QLatin1String key) {
    if (v.metaType().id() != QMetaType::QVariantList) badRequest(u"Expected a list for "_s + key);
    return v.toList();
}

bool optionalBool(const QVariantMap& m, QLatin1String key) {
    const QVariant v = m.value(key);
    // An absent or null flag counts as false; any other non-bool value, such as 1, is rejected.
    if (!v.isValid() || v.isNull()) return false;
    if (v.metaType().id() != QMetaType::Bool) badRequest(u"Expected true or false for "_s + key);
    return v.toBool();
}

docstore::FilterOp parseOp(const QString& op) {
    using docstore::FilterOp;
    static const std::pair<const char*, FilterOp> ops[] = {
        {"==", FilterOp::Equal},          {"!=", FilterOp::NotEqual},
        {"<", FilterOp::Less},            {"<=", FilterOp::LessOrEqual},
        {">", FilterOp::Greater},         {">=", FilterOp::GreaterOrEqual},
        {"array-contains", FilterOp::ArrayContains}, {"array-contains-any", FilterOp::ArrayContainsAny},
        {"in", FilterOp::In},             {"not-in", FilterOp::NotIn},
    };
    // The match against the ten spellings is exact and case-sensitive.
    for (const auto& [name, value] : ops)
        if (op == QLatin1String(name)) return value;
    badRequest(u"Unknown operator: "_s + op);
}

docstore::Filter parseFilter(const QVariant& v, int depth) {
    // Depth is 0 at the top filter, so up to 17 levels of nesting parse and the 18th is rejected.
    if (depth > 16) badRequest(u"Filter is nested too deeply"_s);
    const QVariantMap m = requireMap(v, "a filter");
    if (m.contains(kAndKey) || m.contains(kOrKey)) {
        // When a map has both keys, "and" wins and "or" is ignored. Any other keys in an and/or
        // map are ignored as well.
        const bool isAnd = m.contains(kAndKey);
        QList<docstore::Filter> children;
        for (const QVariant& child : requireList(m.value(isAnd ? kAndKey : kOrKey), isAnd ? kAndKey : kOrKey))
            children.append(parseFilter(child, depth + 1));
        return isAnd ? docstore::Filter::andOf(children) : docstore::Filter::orOf(children);
    }
    // The comparison value is passed through without any type check.
    return docstore::Filter::where(requireText(m, kFieldKey), parseOp(requireText(m, kOpKey)), m.value(kValueKey));
}

docstore::Query parseQuery(const QVariant& v) {
    const QVariantMap m = requireMap(v, "a query");
    // The group flag chooses a collection-group query by id over a collection query by path; the
    // key of the other form is never read.
    docstore::Query q = optionalBool(m, kGroupKey) ? docstore::Query::group(requireText(m, kCollectionIdKey))
                                                   : docstore::Query::collection(requireText(m, kCollectionPathKey));
    if (m.contains(kWhereKey)) q = q.where(parseFilter(m.value(kWhereKey), 0));
    if (m.contains(kOrderByKey)) {
        // Orders are applied in list order, so the first entry is the primary sort.
        for (const QVariant& o : requireList(m.value(kOrderByKey), kOrderByKey)) {
            const QVariantMap order = requireMap(o, "an order");
            q = q.orderedBy(requireText(order, kFieldKey), optionalBool(order, kDescendingKey));
        }
    }
    if (m.contains(kLimitKey)) {
        const QVariant limit = m.value(kLimitKey);
        // Only a LongLong is accepted. For example, 10 passes, while -1, 2.5 (a double) and
        // 3000000000 (above INT_MAX) are all rejected.
        if (limit.metaType().id() != QMetaType::LongLong || limit.toLongLong() < 0 || limit.toLongLong() > INT_MAX)
            badRequest(u"The limit must be a whole number of at least 0"_s);
        // limitToLast is read only when a limit is present.
        q = optionalBool(m, kLimitToLastKey) ? q.limitedToLast(static_cast<int>(limit.toLongLong()))
                                             : q.limitedTo(static_cast<int>(limit.toLongLong()));
    }
    // Each cursor list that is present is applied in turn: startAt, startAfter, endAt, endBefore.
    if (m.contains(kStartAtKey)) q = q.startAt(requireList(m.value(kStartAtKey), kStartAtKey));
    if (m.contains(kStartAfterKey)) q = q.startAfter(requireList(m.value(kStartAfterKey), kStartAfterKey));
    if (m.contains(kEndAtKey)) q = q.endAt(requireList(m.value(kEndAtKey), kEndAtKey));
    if (m.contains(kEndBeforeKey)) q = q.endBefore(requireList(m.value(kEndBeforeKey), kEndBeforeKey));
    return q;
}

docstore::Write parseWrite(const QVariant& v) {
    const QVariantMap m = requireMap(v, "a write");
    const QString type = requireText(m, kTypeKey);
    const QString path = requireText(m, kPathKey);
    // A delete needs only type and path; data is not read.
    if (type == kDelete) return docstore::Write::remove(path);
    const QVariantMap data = requireMap(m.value(kDataKey), "the data");
    if (type == kUpdate) return docstore::Write::update(path, data);
    // Only set gets past this point, since delete and update returned above.
    if (type != kSet) badRequest(u"Unknown write type: "_s + type);
    // create takes precedence: merge and mergeFields are ignored when it is true.
    if (optionalBool(m, kCreateKey)) return docstore::Write::create(path, data);
    // Without merge, any mergeFields entry is ignored.
    if (!optionalBool(m, kMergeKey)) return docstore::Write::set(path, data);
    QStringList fields;
    if (m.contains(kMergeFieldsKey)) {
        for (const QVariant& f : requireList(m.value(kMergeFieldsKey), kMergeFieldsKey)) {
            if (f.metaType().id() != QMetaType::QString) badRequest(u"Merge fields are texts"_s);
            fields.append(f.toString());
        }
    }
    // When the mergeFields key is absent, an empty list is passed.
    return docstore::Write::setMerge(path, data, fields);
}

// Builds the snapshot-channel event that ends a listener on the App side.
QVariantMap errorEvent(qint64 id, const docstore::Error& e) {
    return {{kIdKey, id}, {kErrorKey, QVariantMap{{kCodeKey, e.codeName()}, {kMessageKey, e.message()}}}};
}

// Empty until setTextRewriter is called; while it is empty, forApp returns snapshots untouched.
CloudFirestorePlugin::TextRewriter g_rewriter;

// `value` with its texts rewritten, or nothing when no text changes: a snapshot goes to every
// listener after each write, and most hold no text to rewrite, so nothing is copied for them.
std::optional<QVariant> rewritten(const QVariant& value) {
    // Recurses through maps and lists; numbers, bytes, timestamps and references are never
    // rewritten. Example: with a rewriter mapping "x" to "y", {a: 1, b: "x"} is copied once and
    // comes back as {a: 1, b: "y"}.
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        QString changed = g_rewriter(text);
        if (changed == text) return std::nullopt;
        return QVariant(std::move(changed));
    }
    case QMetaType::QVariantMap: {
        const QVariantMap m = value.toMap();
        std::optional<QVariantMap> out;
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            if (auto changed = rewritten(it.value())) {
                // The map is copied only at its first changed entry, so unchanged maps cost no
                // copy.
                if (!out) out = m;
                out->insert(it.key(), std::move(*changed));
            }
        }
        return out ? std::optional<QVariant>(std::move(*out)) : std::nullopt;
    }
    case QMetaType::QVariantList: {
        const QVariantList l = value.toList();
        std::optional<QVariantList> out;
        for (qsizetype i = 0; i < l.size(); ++i) {
            if (auto changed = rewritten(l.at(i))) {
                // Same lazy copy as for maps, at the first changed element.
                if (!out) out = l;
                (*out)[i] = std::move(*changed);
            }
        }
        return out ? std::optional<QVariant>(std::move(*out)) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

docstore::DocumentSnapshot forApp(docstore::DocumentSnapshot s) {
    if (!g_rewriter) return s;
    // The result is still a map, because rewriting keeps each container's type.
    if (auto changed = rewritten(s.data)) s.data = changed->toMap();
    return s;
}

docstore::QuerySnapshot forApp(const docstore::QuerySnapshot& s) {
    if (!g_rewriter) return s;
    // Documents and changes are rewritten separately because each change carries its own copy of
    // the document.
    docstore::QuerySnapshot out = s;
    for (qsizetype i = 0; i < s.documents.size(); ++i)
        if (auto changed = rewritten(s.documents.at(i).data)) out.documents[i].data = changed->toMap();
    for (qsizetype i = 0; i < s.changes.size(); ++i)
        if (auto changed = rewritten(s.changes.at(i).document.data)) out.changes[i].document.data = changed->toMap();
    return out;
}

// Lives as long as its registrar: the channel handler and the listeners the App opened.
class FirestoreBridge : public QObject {
public:
    // The registrar is the QObject parent, so the bridge dies with it. Seat::find may return null,
    // which selects the provider path.
    explicit FirestoreBridge(engine::PluginRegistrar* registrar)
        : QObject(registrar), _messenger(registrar->messenger()),
          _channel(_messenger, QString::fromLatin1(kChannel), &codec()), _seat(backend::Seat::find(registrar)) {
        _channel.setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodResult& result) {
            handle(call, result);
        });
        // A bridge with a seat of its own (one connection of a server) answers as that seat's user
        // and follows its sign-ins; the others follow the process's provider.
        if (_seat)
            connect(&_seat->auth(), &backend::AuthService::authStateChanged, this, [this] { reauthenticate(); });
        else
            g_bridges.append(this);
    }

    ~FirestoreBridge() override {
        // Leaving g_bridges first keeps authContextChanged from reaching a destroyed bridge. Store
        // listeners are removed only where their store still exists.
        g_bridges.removeAll(this);
        for (const auto& [id, listener] : _listeners)
            if (listener.store) listener.store->removeListener(listener.id);
    }

    void reauthenticate() {
        const docstore::AuthContext auth = who();
        const auto listeners = _listeners;  // a refusal removes its entry when it is delivered
        for (const auto& [id, listener] : listeners)
            if (listener.store) listener.store->setListenerAuth(listener.id, auth);
    }

private:
    // A seat, when present, always decides the caller; the process-wide provider is used only
    // without one.
    docstore::AuthContext who() const { return _seat ? _seat->authContext() : currentAuth(); }

    void handle(const engine::MethodCall& call, const engine::MethodResult& result) {
        try {
            // The store is fetched on every call, so a replaced shared store serves all later
            // calls.
            docstore::DocumentStore& store = docstore::DocumentStore::shared();
            if (call.method == kGet) {
                const QVariantMap args = requireMap(call.arguments, "the arguments");
                result.success(QVariant::fromValue(forApp(store.get(who(), requireText(args, kPathKey)))));
            } else if (call.method == kRunQuery) {
                const QVariantMap args = requireMap(call.arguments, "the arguments");
                docstore::QuerySnapshot snapshot;
                // Only documents are filled; changes stay empty, as the protocol gives for
                // runQuery.
                snapshot.documents = store.runQuery(who(), parseQuery(args.value(kQueryKey)));
                result.success(QVariant::fromValue(forApp(std::move(snapshot))));
            } else if (call.method == kCommit) {
                const QVariantMap args = requireMap(call.arguments, "the arguments");
                QList<docstore::Write> writes;
                for (const QVariant& w : requireList(args.value(kWritesKey), kWritesKey)) writes.append(parseWrite(w));
                // The reply value is the commit time returned by the store.
                result.success(QVariant::fromValue(store.commit(who(), writes)));
            } else if (call.method == kListen) {
                // Bad arguments throw before success is sent, so only the error reply goes out.
                listen(store, requireMap(call.arguments, "the arguments"));
                result.success();
            } else if (call.method == kUnlisten) {
                const QVariantMap args = requireMap(call.arguments, "the arguments");
                // A missing or non-numeric id converts to 0; like any unknown id, it is simply
                // ignored.
                unlisten(args.value(kIdKey).toLongLong());
                result.success();
            } else {
                result.notImplemented();
            }
        } catch (const docstore::Error& e) {
            result.error(e.codeName(), e.message());
        }
    }

    void listen(docstore::DocumentStore& store, const QVariantMap& args) {
        const QVariant idValue = args.value(kIdKey);
        if (idValue.metaType().id() != QMetaType::LongLong) badRequest(u"A listener needs a numeric id"_s);
        const qint64 id = idValue.toLongLong();
        // Reusing an id replaces the earlier store listener, so one id never holds two listeners.
        unlisten(id);
        auto onError = [this, id](const docstore::Error& e) {
            // The entry is erased first so a later unlisten of this id does nothing. The error
            // event then ends the listener on the App side too.
            _listeners.erase(id);
            send(errorEvent(id, e));
        };
        docstore::DocumentStore::ListenerId listener;
        if (args.contains(kPathKey)) {
            listener = store.listenDocument(
                who(), requireText(args, kPathKey),
                [this, id](const docstore::DocumentSnapshot& s) { send({{kIdKey, id}, {kSnapshotKey, QVariant::fromValue(forApp(s))}}); },
                onError);
        } else {
            listener = store.listenQuery(
                who(), parseQuery(args.value(kQueryKey)),
                [this, id](const docstore::QuerySnapshot& s) { send({{kIdKey, id}, {kSnapshotKey, QVariant::fromValue(forApp(s))}}); },
                onError);
        }
        // Recorded only after the store call returns; if that call throws, nothing is kept and
        // handle reports the error.
        _listeners[id] = {&store, listener};
    }

    void unlisten(qint64 id) {
        auto it = _listeners.find(id);
        if (it == _listeners.end()) return;
        if (it->second.store) it->second.store->removeListener(it->second.id);
        _listeners.erase(it);
    }

    void send(const QVariantMap& event) {
        // Events use the success envelope, which SnapshotRouter::dispatch requires before it reads
        // them.
        _messenger->send(QString::fromLatin1(kSnapshotChannel), engine::envelope::encodeSuccess(codec(), event));
    }

    engine::BinaryMessenger* _messenger;
    engine::MethodChannel _channel;
    // The store each listener lives in (a test may have replaced the shared one meanwhile).
    struct OpenListener {
        // Becomes null if the store is destroyed, and every removal checks it first.
        QPointer<docstore::DocumentStore> store;
        docstore::DocumentStore::ListenerId id = 0;
    };
    std::map<qint64, OpenListener> _listeners;
    QPointer<backend::Seat> _seat;
};

}  // namespace

void CloudFirestorePlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // Ownership passes to the registrar as QObject parent.
    new FirestoreBridge(registrar);
    qCDebug(lcFirestore).noquote() << "Firestore: serving the embedded document store";
}

void CloudFirestorePlugin::setAuthContextProvider(AuthContextProvider provider) { g_provider = std::move(provider); }

// forApp reads g_rewriter on each call, so the new rewriter applies to every snapshot produced
// afterwards.
void CloudFirestorePlugin::setTextRewriter(TextRewriter rewriter) { g_rewriter = std::move(rewriter); }

void CloudFirestorePlugin::authContextChanged() {
    // Only seatless bridges are reached here; bridges with a seat follow their seat's
    // authStateChanged.
    for (FirestoreBridge* bridge : std::as_const(g_bridges)) bridge->reauthenticate();
}

void CloudFirestorePlugin::setTestAuthContext(const docstore::AuthContext& context) { g_testContext = context; }

}  // namespace plugins::cloud_firestore
