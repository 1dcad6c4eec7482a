// The bridges that need Qt Multimedia: sound, video, camera pictures, the microphone and dictation.
#include "engine/plugin_registry.h"
#include "host/bridge_module.h"
#include "plugins/audio_player/host/audio_player_plugin.h"
#include "plugins/audio_player/protocol.h"
#include "plugins/image_picker/host/image_picker_plugin.h"
#include "plugins/image_picker/protocol.h"
#include "plugins/microphone/host/microphone_plugin.h"
#include "plugins/microphone/protocol.h"
#include "plugins/speech/host/speech_plugin.h"
#include "plugins/speech/protocol.h"
#include "plugins/video_player/host/video_player_plugin.h"
#include "plugins/video_player/protocol.h"

// Each bridge is registered only when the host hands back a registrar for its name. A nullptr
// means the program did not leave that bridge to this module, so it is skipped.
VORNIX_BRIDGE_MODULE_ENTRY(const bridge_module::Host& host) {
    if (auto* registrar = host.registrarFor(plugins::audio_player::kRegistrarName))
        plugins::audio_player::AudioPlayerPlugin::registerWithRegistrar(registrar);
    if (auto* registrar = host.registrarFor(plugins::image_picker::kRegistrarName))
        plugins::image_picker::ImagePickerPlugin::registerWithRegistrar(registrar);
    if (auto* registrar = host.registrarFor(plugins::microphone::kRegistrarName))
        plugins::microphone::MicrophonePlugin::registerWithRegistrar(registrar);
    if (auto* registrar = host.registrarFor(plugins::speech::kRegistrarName)) {
        // Dictation decodes with the program's decoder, the one live voice uses: never a second one.
        plugins::speech::SpeechPlugin::Options options;
        // The pointer is copied from the host as it is, and stays nullptr if the host set none.
        options.decoder = host.speechDecoder;
        // The options, decoder included, are moved into the registration.
        plugins::speech::SpeechPlugin::registerWithRegistrar(registrar, std::move(options));
    }
    if (auto* registrar = host.registrarFor(plugins::video_player::kRegistrarName))
        plugins::video_player::VideoPlayerPlugin::registerWithRegistrar(registrar);
}
