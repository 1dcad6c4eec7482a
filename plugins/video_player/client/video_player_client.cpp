#include "plugins/video_player/client/video_player_client.h"

#include "plugins/video_player/protocol.h"

namespace plugins::video_player {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

}  // namespace plugins::video_player
