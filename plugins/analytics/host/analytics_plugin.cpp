/*
 * Registers the host handler for the analytics channel. logEvent writes to the backend's analytics
 * log, tagged with the current user id, and setUserId replaces that id. The id lives in a shared
 * string captured by the handler, so it starts empty and lasts as long as the handler.
 */
#include "plugins/analytics/host/analytics_plugin.h"

#include "backend/analytics/analytics_log.h"
#include "backend/bridge/answer.h"
#include "backend/bridge/args.h"
#include "backend/runtime/backend.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/analytics/protocol.h"

using namespace Qt::StringLiterals;
using backend::bridge::Args;

namespace plugins::analytics {

void AnalyticsPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // Held through a shared pointer, so every copy of the handler reads and writes the same id.
    auto userId = std::make_shared<QString>();
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([userId](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method == u"logEvent"_s)
                return backend::bridge::answerNow(result, [&]() -> QVariant {
                    const Args args(call.arguments);
                    backend::Backend::shared().analytics().logEvent(
                        args.string(u"name"_s), args.optMap(u"parameters"_s).value_or(QVariantMap()), *userId);
                    return {};
                });
            if (call.method == u"setUserId"_s)
                return backend::bridge::answerNow(result, [&]() -> QVariant {
                    *userId = Args(call.arguments).optString(u"userId"_s).value_or(QString());
                    return {};
                });
            // Any other method name is answered as not implemented.
            result.notImplemented();
        });
}

}  // namespace plugins::analytics
