/*
 * Serves the set-up channel. initializeApp loads the deployment settings, refuses any backend but
 * the embedded one, starts health checks and answers the public options; liveEndpoint answers the
 * address of a live-voice server. The two ways to register differ in where that server comes from:
 * one creates it on first call, owned by the registrar, from a recognizer factory and an upstream
 * resolver; the other uses a given server and issues one key per registrar, only to signed-in
 * users, revoking it when the registrar is destroyed. Failures are thrown as ServiceError inside
 * answerNow.
 */
#include "plugins/firebase_core/host/firebase_core_plugin.h"

#include "backend/bridge/answer.h"
#include "backend/common/service_error.h"
#include "backend/runtime/backend.h"
#include "backend/runtime/seat.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/firebase_core/protocol.h"
#include "backend/live/relay_session.h"
#include "plugins/speech/host/decoder_recognizer.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace plugins::firebase_core {

namespace {

// Serves the set-up channel; `liveEndpoint` answers the live-voice address (or throws ServiceError).
void serve(engine::PluginRegistrar* registrar, std::function<QString()> liveEndpoint) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([liveEndpoint](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method == QLatin1StringView(kLiveEndpoint)) {
                backend::bridge::answerNow(result, [&] { return QVariant(QVariantMap{{u"url"_s, liveEndpoint()}}); });
                return;
            }
            if (call.method != QLatin1StringView(kInitializeApp)) return result.notImplemented();
            backend::bridge::answerNow(result, [] {
                auto& b = backend::Backend::shared();
                const auto& settings = b.loadSettings();
                // A settings file naming any other backend stops start-up with "unavailable"
                // instead of running on a backend this build does not have.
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

// Shared by both registration forms for a server that is missing or will not start.
[[noreturn]] void liveUnavailable() {
    throw backend::ServiceError(u"unavailable"_s, u"The live-voice endpoint could not start."_s);
}

}  // namespace

backend::live::LiveServer::MakeRecognizer FirebaseCorePlugin::defaultRecognizer() {
    // Each call of the returned factory makes a new DecoderRecognizer.
    return [] { return std::make_unique<speech::DecoderRecognizer>(); };
}

void FirebaseCorePlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    registerWithRegistrar(registrar, defaultRecognizer(), defaultUpstream());
}

std::function<QUrl()> FirebaseCorePlugin::defaultUpstream() {
    return [] {
            // Read at each session, so a key added to the settings file counts from the next one.
            auto& b = backend::Backend::shared();
            try {
                b.loadSettings();
            } catch (const backend::ServiceError&) {
                // A malformed file: the last good settings stay in force.
            }
            const backend::DeploymentSettings& s = b.settings();
            // The live-voice key wins and the Gemini key is the fallback; with neither, an empty
            // QUrl is returned.
            const QString key = !s.liveVoiceApiKey.isEmpty() ? s.liveVoiceApiKey : s.geminiApiKey;
            if (key.isEmpty()) return QUrl();
            return backend::live::RelaySession::upstreamFor(s.geminiEndpoint, key);
    };
}

void FirebaseCorePlugin::registerWithRegistrar(engine::PluginRegistrar* registrar,
                                               backend::live::LiveServer::MakeRecognizer makeRecognizer,
                                               std::function<QUrl()> upstream) {
    // The live-voice endpoint starts on first use and lives as long as the registrar.
    auto live = std::make_shared<QPointer<backend::live::LiveServer>>();
    // Watched through a QPointer so no server is created once the registrar is gone.
    QPointer<QObject> owner = registrar;
    serve(registrar, [live, owner, makeRecognizer, upstream] {
        // The shared_ptr lets every copy of the handler see the same server, so it is created
        // once; because the server is a child of the registrar, the pointer clears when the
        // registrar goes.
        if (!*live && owner) {
            *live = new backend::live::LiveServer(makeRecognizer, owner);
            (*live)->setUpstream(upstream);
        }
        // start is called on every request; if it fails the caller gets "unavailable" rather than
        // an address.
        if (!*live || !(*live)->start()) liveUnavailable();
        return (*live)->endpoint();
    });
}

void FirebaseCorePlugin::registerWithRegistrar(engine::PluginRegistrar* registrar, backend::live::LiveServer* live) {
    QPointer<backend::live::LiveServer> shared = live;
    QPointer<QObject> owner = registrar;
    auto key = std::make_shared<QString>();
    // The server is the connection's context, so if it is destroyed first the connection is
    // dropped; a key is revoked only if one was issued.
    QObject::connect(registrar, &QObject::destroyed, live, [shared, key] {
        if (shared && !key->isEmpty()) shared->revokeKey(*key);
    });
    serve(registrar, [shared, owner, key] {
        // The endpoint relays with the server's own key: only a signed-in person is let in.
        if (!owner || backend::Seat::of(owner).uid().isEmpty())
            throw backend::ServiceError(u"unauthenticated"_s, u"Sign in to use live voice."_s);
        if (!shared || !shared->start()) liveUnavailable();
        // The key is issued on the first successful call and reused by later calls from this
        // registrar.
        if (key->isEmpty()) *key = shared->issueKey();
        return shared->endpoint(*key);
    });
}

}  // namespace plugins::firebase_core
