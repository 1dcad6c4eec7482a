// Host side of the audio playback of buffers and URLs service. Every clip is a PCM WAV file (the
// backend's speech and the live answers are); a URL is fetched first and played from memory, so a
// dead address fails at once instead of leaving a player that never starts.
#pragma once

#include "engine/event_channel.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace engine {
class PluginRegistrar;
class MethodResult;
}  // namespace engine

namespace plugins::audio_player {

class AudioOutput;

class AudioPlayerPlugin : public QObject {
    Q_OBJECT
public:
    using MakeOutput = std::function<AudioOutput*(QObject* parent)>;

    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    static AudioPlayerPlugin* registerWithRegistrar(engine::PluginRegistrar* registrar, MakeOutput makeOutput);
    ~AudioPlayerPlugin() override;

private:
    struct Player;
    AudioPlayerPlugin(engine::PluginRegistrar* registrar, MakeOutput makeOutput);
    Player& player(const QString& id);
    void handle(const QString& method, const QVariantMap& args, const engine::MethodResult& result);
    void play(Player& p, const QByteArray& file, const engine::MethodResult& result);
    void setState(Player& p, const char* state);

    engine::PluginRegistrar* _registrar;
    MakeOutput _makeOutput;
    QNetworkAccessManager* _network = nullptr;
    QHash<QString, Player*> _players;
};

}  // namespace plugins::audio_player
