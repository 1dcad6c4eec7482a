#include "plugins/realtime_database/host/realtime_database_plugin.h"

#include "backend/auth/auth_service.h"
#include "backend/bridge/answer.h"
#include "backend/bridge/args.h"
#include "backend/common/service_error.h"
#include "backend/presence/realtime_database.h"
#include "backend/runtime/backend.h"
#include "backend/runtime/seat.h"
#include "docstore/document_store.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/realtime_database/protocol.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;
using backend::bridge::Args;
using backend::presence::RealtimeDatabase;

namespace plugins::realtime_database {

namespace {
// Whether both users are in one thread: one owns it and the other is a member, or both are members.
bool sharesThread(docstore::DocumentStore& store, const QString& uid, const QString& other) {
    const docstore::AuthContext admin = docstore::AuthContext::admin();
    const auto joined = store.runQuery(
        admin, docstore::Query::group(u"threads"_s).where(u"members"_s, docstore::FilterOp::ArrayContains, uid));
    for (const auto& thread : joined) {
        if (thread.path.section(u'/', 1, 1) == other) return true;
        for (const QVariant& member : thread.data.value(u"members"_s).toList())
            if (member.toString() == other) return true;
    }
    // The reader's own threads that list the other user (the reader need not list themselves).
    const auto own = store.runQuery(admin, docstore::Query::collection(u"users/%1/threads"_s.arg(uid))
                                               .where(u"members"_s, docstore::FilterOp::ArrayContains, other));
    return !own.isEmpty();
}
}  // namespace

void RealtimeDatabasePlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // A connection of a server is a client connection of the database: its on-disconnect writes are
    // applied when it ends (the registrar goes with it), if it is the last to hold them.
    auto client = std::make_shared<QString>();
    if (backend::Seat::find(registrar)) {
        QPointer<RealtimeDatabase> db = &backend::Backend::shared().database();
        *client = db->openClient();
        QObject::connect(registrar, &QObject::destroyed, [db, client] {
            if (db) db->closeClient(*client);
        });
    }
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([registrar, client](const engine::MethodCall& call, const engine::MethodResult& result) {
            static const QStringList writes{u"set"_s, u"update"_s, u"remove"_s, u"onDisconnectSet"_s,
                                            u"onDisconnectUpdate"_s, u"onDisconnectRemove"_s, u"onDisconnectCancel"_s};
            const QString& m = call.method;
            if (m != u"get"_s && !writes.contains(m)) return result.notImplemented();
            backend::bridge::answerNow(result, [&]() -> QVariant {
                auto& b = backend::Backend::shared();
                RealtimeDatabase& db = b.database();
                const QString uid = backend::Seat::of(registrar).uid();
                const Args args(call.arguments);
                const QString path = args.string(u"path"_s);
                if (m == u"get"_s) {
                    RealtimeDatabase::checkRead(uid, path, [&b, &uid](const QString& other) {
                        return sharesThread(b.documentStore(), uid, other);
                    });
                    return db.get(path);
                }
                RealtimeDatabase::checkWrite(uid, path);
                const QVariant value = args.all().value(u"value"_s);
                if (m == u"set"_s) db.set(path, value);
                else if (m == u"update"_s) db.update(path, args.map(u"value"_s));
                else if (m == u"remove"_s) db.remove(path);
                else if (m == u"onDisconnectSet"_s) db.onDisconnectSet(path, value, *client);
                else if (m == u"onDisconnectUpdate"_s) db.onDisconnectUpdate(path, args.map(u"value"_s), *client);
                else if (m == u"onDisconnectRemove"_s) db.onDisconnectRemove(path, *client);
                else db.onDisconnectCancel(path, *client);
                return {};
            });
        });
    // This registrar is one connection to the database (a server makes one for each program's
    // connection): whoever listens is told that it is open.
    engine::EventChannel(registrar->messenger(), QString::fromLatin1(kConnectedChannel))
        .setStreamHandler({[](const QVariant&, const engine::EventSink& sink) -> std::optional<engine::StreamError> {
                               sink.success(true);
                               return std::nullopt;
                           },
                           {}});
    // Opening the database corrects a stale "online" left by a process that was killed. It is opened a
    // moment after start, not before the first window; a call before then opens it itself.
    QTimer::singleShot(kOpenAfterStartMs, registrar, [] {
        try {
            backend::Backend::shared().database();
        } catch (const std::exception&) {
            // Reported by the first database call.
        }
    });
}

}  // namespace plugins::realtime_database
