/*
 * Registers the host handler for the sign-in channel. It answers from fixed rules and never
 * reaches an account service: availability is false, ending a session succeeds, and every sign-in
 * or token request fails.
 */
#include "plugins/google_sign_in/host/google_sign_in_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/google_sign_in/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::google_sign_in {

void GoogleSignInPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // No Google identities here, and none are made up: sign-in and authorisation fail cleanly.
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method == u"isAvailable"_s) return result.success(false);
            if (call.method == u"signOut"_s || call.method == u"disconnect"_s) return result.success();
            // signIn and disconnect are accepted alongside the client's own method names; any
            // other name falls through to notImplemented.
            if (call.method == u"signIn"_s || call.method == u"authenticate"_s || call.method == u"authorizeScopes"_s)
                return result.error(QString::fromLatin1(kUnavailableCode), QString::fromLatin1(kUnavailableMessage));
            result.notImplemented();
        });
}

}  // namespace plugins::google_sign_in
