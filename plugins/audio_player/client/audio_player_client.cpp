/*
 * Application-side handle for one named host player. Each command goes over the shared method
 * channel with the player's id added to its arguments. listen() first asks the host to create the
 * player, then subscribes to that player's own events channel, turning each event map into a state
 * text or an error code and message.
 */
#include "plugins/audio_player/client/audio_player_client.h"

#include "plugins/audio_player/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::audio_player {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

QCoro::Task<> AudioPlayer::call(const char* method, QVariantMap args) const {
    // The host finds or makes the player by this id, so every command must carry it; insert
    // replaces any "playerId" already in args.
    args.insert(u"playerId"_s, _id);
    const QString name = QString::fromLatin1(method);
    co_await channel().invoke(name, args);
}

QCoro::Task<> AudioPlayer::playBytes(QByteArray wav) const { return call(kPlayBytes, {{u"bytes"_s, wav}}); }
QCoro::Task<> AudioPlayer::playUrl(QString url) const { return call(kPlayUrl, {{u"url"_s, url}}); }
QCoro::Task<> AudioPlayer::pause() const { return call(kPause, {}); }
QCoro::Task<> AudioPlayer::resume() const { return call(kResume, {}); }
QCoro::Task<> AudioPlayer::stop() const { return call(kStop, {}); }

engine::EventSubscription AudioPlayer::listen(std::function<void(const QString&)> onState,
                                              std::function<void(const QString&, const QString&)> onError) const {
    // The host makes the player (with its events channel) on this call, which reaches it before the listen.
    channel().invokeMethod(QString::fromLatin1(kCreate), QVariantMap{{u"playerId"_s, _id}}, [](const engine::MethodResponse&) {});
    // The name must equal what the host registers in player(): the prefix followed by the id, e.g.
    // prefix + "tts" for a player named "tts".
    const engine::EventChannel events(engine::appMessenger(), QString::fromLatin1(kEventsChannelPrefix) + _id);
    return events.listen(
        {}, [onState = std::move(onState)](const QVariant& e) { if (onState) onState(e.toMap().value(u"state"_s).toString()); },
        [onError = std::move(onError)](const engine::StreamError& e) { if (onError) onError(e.code, e.message); });
}

}  // namespace plugins::audio_player
