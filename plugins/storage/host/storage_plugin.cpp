#include "plugins/storage/host/storage_plugin.h"

#include "backend/auth/auth_service.h"
#include "backend/bridge/answer.h"
#include "backend/bridge/args.h"
#include "backend/common/service_error.h"
#include "backend/runtime/backend.h"
#include "backend/runtime/seat.h"
#include "backend/storage/storage_service.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/cloud_firestore/host/cloud_firestore_plugin.h"
#include "plugins/storage/protocol.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;
using backend::ServiceError;
using backend::bridge::Args;
using backend::storage::UploadTask;

namespace plugins::storage {
namespace {

backend::storage::StorageService& service() { return backend::Backend::shared().storage(); }

QVariantMap snapshotOf(const UploadTask& task) {
    QVariantMap m{{u"state"_s, UploadTask::stateName(task.state())},
                  {u"bytesTransferred"_s, task.bytesTransferred()},
                  {u"totalBytes"_s, task.totalBytes()}};
    if (task.state() == UploadTask::State::Success) m.insert(u"metadata"_s, task.result().toMap());
    return m;
}

// Serves the task's own event channel: the current snapshot first, then every change, then the end.
void serveTask(engine::PluginRegistrar* registrar, UploadTask* task) {
    engine::BinaryMessenger* messenger = registrar->messenger();
    const QString channel = QString::fromLatin1(kTaskChannelPrefix) + task->id();
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    auto disconnectAll = [connections] {
        for (const auto& c : std::as_const(*connections)) QObject::disconnect(c);
        connections->clear();
    };
    QPointer<UploadTask> guard = task;
    auto finishedError = std::make_shared<std::pair<QString, QString>>();
    QObject::connect(task, &UploadTask::failed, task, [finishedError](const QString& code, const QString& message) {
        *finishedError = {code, message};
    });
    engine::EventChannel(messenger, channel)
        .setStreamHandler(
            {[guard, connections, disconnectAll, finishedError](const QVariant&, const engine::EventSink& sink)
                 -> std::optional<engine::StreamError> {
                 disconnectAll();
                 if (!guard) return engine::StreamError{u"object-not-found"_s, u"The upload task is gone."_s, {}};
                 auto report = [guard, sink, finishedError] {
                     if (!guard) return;
                     switch (guard->state()) {
                     case UploadTask::State::Success:
                         sink.success(snapshotOf(*guard));
                         sink.endOfStream();
                         break;
                     case UploadTask::State::Canceled:
                         sink.error(u"canceled"_s, u"The upload was cancelled."_s);
                         sink.endOfStream();
                         break;
                     case UploadTask::State::Error:
                         sink.error(finishedError->first.isEmpty() ? u"unknown"_s : finishedError->first,
                                    finishedError->second);
                         sink.endOfStream();
                         break;
                     default:
                         sink.success(snapshotOf(*guard));
                     }
                 };
                 report();
                 if (sink.isActive()) {
                     connections->append(QObject::connect(guard.data(), &UploadTask::progressed, guard.data(), report));
                     connections->append(QObject::connect(guard.data(), &UploadTask::failed, guard.data(), report));
                 }
                 return std::nullopt;
             },
             [disconnectAll](const QVariant&) { disconnectAll(); }});
    // The channel goes with the task.
    QObject::connect(task, &QObject::destroyed, registrar, [messenger, channel] { messenger->setMessageHandler(channel, {}); });
}

UploadTask::Source sourceFrom(const Args& args, const QString& method, StoragePlugin::Files files) {
    UploadTask::Source s;
    if (method == u"putFile"_s) {
        if (files == StoragePlugin::Files::NotTrusted)
            throw ServiceError(u"invalid-argument"_s,
                               u"A file path is not taken from a program connected over the network; its bytes are sent instead."_s);
        s.filePath = args.string(u"filePath"_s);
    } else if (method == u"startUpload"_s) {
        s.sentBytes = args.integer(u"totalBytes"_s);
        if (s.sentBytes < 0) throw ServiceError(u"invalid-argument"_s, u"The size of an upload cannot be negative."_s);
    } else {
        s.bytes = args.bytes(u"data"_s);
    }
    return s;
}

void handle(engine::PluginRegistrar* registrar, StoragePlugin::Files files, const engine::MethodCall& call,
            const engine::MethodResult& result) {
    const QString& m = call.method;
    const QVariant a = call.arguments;
    const QString uid = backend::Seat::of(registrar).uid();
    backend::bridge::answerNow(result, [&]() -> QVariant {
        const Args args(a);
        if (m == u"putFile"_s || m == u"putData"_s || m == u"startUpload"_s) {
            const Args meta(args.optMap(u"metadata"_s).value_or(QVariantMap()));
            UploadTask* task = service().createUpload(uid, args.string(u"path"_s), sourceFrom(args, m, files),
                                                      meta.optString(u"contentType"_s).value_or(QString()),
                                                      meta.optMap(u"customMetadata"_s).value_or(QVariantMap()));
            serveTask(registrar, task);
            // Bytes sent by a program come no more once its connection (and so this bridge) is gone.
            if (m == u"startUpload"_s)
                QObject::connect(registrar, &QObject::destroyed, task, [task] { task->cancel(); });
            task->start();
            return QVariantMap{{u"taskId"_s, task->id()}};
        }
        if (m == u"pauseTask"_s || m == u"resumeTask"_s || m == u"cancelTask"_s || m == u"uploadPiece"_s) {
            UploadTask* task = service().task(args.string(u"taskId"_s));
            if (!task || task->owner() != uid) throw ServiceError(u"object-not-found"_s, u"No such upload task."_s);
            if (m == u"uploadPiece"_s) {
                task->append(args.bytes(u"data"_s));
                return snapshotOf(*task);
            }
            if (m == u"pauseTask"_s) return task->pause();
            if (m == u"resumeTask"_s) return task->resume();
            return task->cancel();
        }
        if (m == u"getDownloadURL"_s) return service().downloadUrl(uid, args.string(u"path"_s));
        if (m == u"getMetadata"_s) return service().metadata(uid, args.string(u"path"_s));
        if (m == u"listAll"_s) return service().listAll(uid, args.string(u"path"_s));
        // Asked at the App's start: answered without bringing up the storage.
        if (m == u"downloadURLPrefix"_s) return backend::Backend::shared().downloadUrlPrefix();
        if (m == u"delete"_s) {
            service().remove(uid, args.string(u"path"_s));
            return {};
        }
        throw ServiceError(u"not-implemented"_s, {});
    });
}

}  // namespace

void StoragePlugin::registerWithRegistrar(engine::PluginRegistrar* registrar, Files files) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([registrar, files](const engine::MethodCall& call, const engine::MethodResult& result) {
            static const QStringList known{u"putFile"_s, u"putData"_s, u"startUpload"_s, u"uploadPiece"_s,
                                           u"pauseTask"_s, u"resumeTask"_s, u"cancelTask"_s, u"getDownloadURL"_s,
                                           u"getMetadata"_s, u"delete"_s, u"listAll"_s, u"downloadURLPrefix"_s};
            if (!known.contains(call.method)) return result.notImplemented();
            handle(registrar, files, call, result);
        });
    // Download URLs stored in documents name the port of the run that made them: they reach the App
    // rebased to the port the server has now, so they load whatever port was free at this start.
    cloud_firestore::CloudFirestorePlugin::setTextRewriter([](const QString& text) {
        // A style's placeholder picture: its sample goes into the bucket when the storage comes up,
        // which a reader of the styles wants now. The styles' documents then change to the samples'
        // URLs (on a later turn: never from inside a read).
        if (text.startsWith(u"qrc:/images/styles/"_s)) {
            QTimer::singleShot(0, [] {
                try {
                    service();
                } catch (const std::exception&) {
                    // Reported by the first storage call.
                }
            });
            return text;
        }
        if (!text.startsWith(u"http://127.0.0.1:"_s)) return text;
        try {
            return service().server().rebased(text);
        } catch (const std::exception&) {
            return text;
        }
    });
    // The storage and its download server come up on first use (a storage call, or a stored URL read
    // through the rewriter above), or with the self-check shortly after start: never before the
    // first window, which needs neither.
}

}  // namespace plugins::storage
