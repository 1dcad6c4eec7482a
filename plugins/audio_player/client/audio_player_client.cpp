#include "plugins/audio_player/client/audio_player_client.h"

#include "plugins/audio_player/protocol.h"

namespace plugins::audio_player {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::audio_player
