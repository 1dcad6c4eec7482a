/*
 * Answers the application's backend-function requests on the plugin's method channel. "call" runs
 * the named function asynchronously as the user signed in on the registrar's seat when the request
 * arrived, and its result or error becomes the reply. "stream" checks that the function exists,
 * offers an event channel under a random 24-character id and replies with that id at once. The
 * function runs only when the application listens on that channel, sending chunk events, one
 * result event and then the end. A channel with no listener after 30 seconds loses its handler.
 */
#include "plugins/cloud_functions/host/cloud_functions_plugin.h"

#include "backend/auth/auth_service.h"
#include "backend/bridge/answer.h"
#include "backend/bridge/args.h"
#include "backend/common/random_id.h"
#include "backend/common/service_error.h"
#include "backend/functions/functions_service.h"
#include "backend/runtime/backend.h"
#include "backend/runtime/seat.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/cloud_functions/protocol.h"

#include <QLoggingCategory>
#include <QTimer>

using namespace Qt::StringLiterals;
using backend::ServiceError;
using backend::bridge::Args;
using backend::functions::FunctionsService;

Q_LOGGING_CATEGORY(lcFunctionsBridge, "vornix.functions")

namespace plugins::cloud_functions {
namespace {

// How long a stream's channel waits for its first listener before its handler is removed.
constexpr int kUnclaimedStreamMs = 30 * 1000;

// Every path ends with endOfStream. A ServiceError keeps its code, message and details; any other
// exception is logged with its text and sent only as a generic internal error.
QCoro::Task<> runStream(QString name, QVariant data, QString uid, engine::EventSink sink) {
    try {
        FunctionsService functions(backend::Backend::shared());
        // Each chunk is sent as its own event as soon as the function produces it, so all chunks
        // precede the result event.
        const FunctionsService::ChunkFn forward = [sink](const QString& chunk) {
            sink.success(QVariantMap{{u"type"_s, u"chunk"_s}, {u"data"_s, chunk}});
        };
        const QVariant result = co_await functions.stream(name, data, uid, forward);
        sink.success(QVariantMap{{u"type"_s, u"result"_s}, {u"data"_s, result}});
    } catch (const ServiceError& e) {
        sink.error(e.code, e.message, e.details);
    } catch (const std::exception& e) {
        qCWarning(lcFunctionsBridge).noquote() << "Functions: unexpected failure in" << name << ':' << e.what();
        sink.error(u"internal"_s, u"An internal error occurred."_s);
    }
    sink.endOfStream();
}

// A streamed call waits for its listener on its own channel; it runs once, at the first listen.
void offerStream(engine::PluginRegistrar* registrar, const QString& id, const QString& name, const QVariant& data,
                 const QString& uid) {
    engine::BinaryMessenger* messenger = registrar->messenger();
    const QString channel = QString::fromLatin1(kStreamChannelPrefix) + id;
    // Shared by the listen handler and the clean-up timer; it turns true at the first listen and
    // never goes back.
    auto started = std::make_shared<bool>(false);
    engine::EventChannel(messenger, channel)
        .setStreamHandler({[=](const QVariant&, const engine::EventSink& sink) -> std::optional<engine::StreamError> {
                               // A second listen, even after the first one was cancelled, is
                               // refused, so the function runs at most once per id.
                               if (*started) return engine::StreamError{u"failed-precondition"_s, u"This call has already run."_s, {}};
                               *started = true;
                               // The task is not awaited; the handler returns at once and the
                               // events follow through the sink.
                               runStream(name, data, uid, sink);
                               return std::nullopt;
                           },
                           [](const QVariant&) {
                               // The App stopped listening; the call finishes its writes regardless.
                           }});
    // The channel is dropped a while after the call (or when nobody ever claims it).
    QTimer::singleShot(kUnclaimedStreamMs, registrar, [messenger, channel, started] {
        // Removes the handler only when no listener ever came; a started stream keeps its channel.
        if (!*started) messenger->setMessageHandler(channel, {});
    });
}

}  // namespace

void CloudFunctionsPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([registrar](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method == u"call"_s) {
                const QVariant arguments = call.arguments;
                // The uid is read when the request arrives and copied into the task, so the call
                // runs as that user even if the seat's sign-in changes while it is awaited.
                backend::Seat& seat = backend::Seat::of(registrar);
                const QString caller = seat.uid();
                // The caller's sign-in stays while its call runs (a server's connection waits for it).
                backend::AuthService* accounts = &seat.auth();
                return backend::bridge::answerAsync(result, [arguments, caller, accounts]() -> QCoro::Task<QVariant> {
                    const Args args(arguments);
                    const QString name = args.string(u"name"_s);
                    // Data is passed on as sent; when absent it is an invalid QVariant.
                    const QVariant data = args.all().value(u"data"_s);
                    const QString uid = caller;
                    FunctionsService functions(backend::Backend::shared(), accounts);
                    QVariant answer = co_await functions.call(name, data, uid);
                    co_return answer;
                });
            }
            if (call.method == u"stream"_s)
                return backend::bridge::answerNow(result, [&]() -> QVariant {
                    const Args args(call.arguments);
                    const QString name = args.string(u"name"_s);
                    if (!FunctionsService::exists(name))
                        throw ServiceError(u"not-found"_s, u"No function named \"%1\"."_s.arg(name.left(80)));
                    const QString id = backend::random::alnum(24);
                    // The stream is bound to the uid signed in at request time, not at listen
                    // time.
                    offerStream(registrar, id, name, args.all().value(u"data"_s), backend::Seat::of(registrar).uid());
                    return QVariantMap{{u"streamId"_s, id}};
                });
            // Reached only for methods other than "call" and "stream", since both of those
            // branches return.
            result.notImplemented();
        });
}

}  // namespace plugins::cloud_functions
