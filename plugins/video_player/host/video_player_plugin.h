// Host side of the video playback service: one QMediaPlayer per named player, its frames taken from
// a QVideoSink, scaled to the caller's box and published into the player's texture on the engine
// boundary; the player's events channel says when a new one is there.
// The media decoder opens its source synchronously on the calling thread, so an http(s) clip is first
// fetched asynchronously into a private temporary file and played from there: the UI thread never
// waits on a server (one of ours may answer on that very thread).
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>

#include <memory>

class QNetworkAccessManager;
class QVideoFrame;

namespace engine {
class EventSink;
class PluginRegistrar;
class MethodResult;
class TextureRegistry;
}  // namespace engine

namespace plugins::video_player {

// A decoded frame as the picture shared with the application: fitted into box (when it is larger),
// 32-bit (premultiplied) ARGB.
QImage framePicture(const QVideoFrame& frame, QSize box);

// What a player does with each decoded frame: its picture goes into the texture as it is (no copy),
// and the "frame" event tells the listener that it is there.
void sendFrame(const engine::EventSink& events, engine::TextureRegistry& textures, qint64 texture,
               const QVideoFrame& frame, QSize box);

// Removes the folders of fetched clips ("vornix-video-<pid>-…" in `base`) that this user's runs left
// when they were killed: those whose process is gone. Another user's folder, a link, and the folder
// of a live process stay.
void sweepClipFoldersOfEndedRuns(const QString& base);

class VideoPlayerPlugin : public QObject {
    Q_OBJECT
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    ~VideoPlayerPlugin() override;

private:
    struct Player;
    explicit VideoPlayerPlugin(engine::PluginRegistrar* registrar);
    void handle(const QString& method, const QVariantMap& args, const engine::MethodResult& result);
    void create(const QString& id, const QString& source, const engine::MethodResult& result);
    void dispose(const QString& id);
    void fetch(Player* p, const QUrl& url);

    engine::PluginRegistrar* _registrar;
    std::shared_ptr<engine::TextureRegistry> _textures;
    QHash<QString, Player*> _players;
    QSet<Player*> _disposing;  // gone from _players, deleted on the next turn
    QNetworkAccessManager* _network = nullptr;
};

}  // namespace plugins::video_player
