#include "plugins/audio_player/host/audio_player_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/audio_player/protocol.h"

namespace plugins::audio_player {

void AudioPlayerPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // Not served yet on this platform: every method answers "not implemented".
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& result) {
            result.notImplemented();
        });
}

}  // namespace plugins::audio_player
