#include "plugins/firebase_core/host/firebase_core_plugin.h"

#include "backend/bridge/answer.h"
#include "backend/common/service_error.h"
#include "backend/runtime/backend.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/firebase_core/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::firebase_core {

void FirebaseCorePlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method != QLatin1StringView(kInitializeApp)) return result.notImplemented();
            backend::bridge::answerNow(result, [] {
                auto& b = backend::Backend::shared();
                const auto& settings = b.loadSettings();
                if (settings.backend != QLatin1StringView(backend::DeploymentSettings::kEmbedded))
                    throw backend::ServiceError(
                        u"unavailable"_s,
                        u"The \"%1\" backend is not part of this build; the embedded backend serves this run."_s.arg(
                            settings.backend));
                // The service status the support page shows starts with the application.
                b.startHealthChecks();
                return QVariant(QVariantMap{{u"name"_s, QString::fromLatin1(kDefaultAppName)},
                                            {u"options"_s, settings.publicOptions()}});
            });
        });
}

}  // namespace plugins::firebase_core
