// Host side of the video playback service: one QMediaPlayer per named player, its frames taken from
// a QVideoSink, scaled to the caller's box and sent over the player's events channel as pictures.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>

class QVideoFrame;

namespace engine {
class PluginRegistrar;
class MethodResult;
}  // namespace engine

namespace plugins::video_player {

// A decoded frame as the picture sent to the application: fitted into box (when it is larger), 32-bit RGB.
QImage framePicture(const QVideoFrame& frame, QSize box);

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

    engine::PluginRegistrar* _registrar;
    QHash<QString, Player*> _players;
};

}  // namespace plugins::video_player
