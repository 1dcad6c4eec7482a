// Application side of the video playback service: a controller for one clip of the host's player.
#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>

namespace plugins::video_player {

// The channel the application calls the host on.
engine::MethodChannel channel();

// One clip (an http(s) address or a local file path). `initialize` loads it (PlatformException with
// "init-failed" when it cannot be played); after that the controller follows the host's player: its
// latest frame, position, playing state and end. The host's player goes with the controller.
class VideoController : public QObject {
    Q_OBJECT
public:
    explicit VideoController(QString source, QObject* parent = nullptr);
    ~VideoController() override;

    const QString& source() const { return _source; }
    QCoro::Task<> initialize();

    void play();
    void pause();
    void seekTo(qint64 positionMs);
    void setVolume(double volume);
    void setLooping(bool looping);
    // Frames come scaled to fit this box (device pixels).
    void setFrameSize(QSize size);

    bool isInitialized() const { return _initialized; }
    bool isPlaying() const { return _playing; }
    qint64 position() const { return _position; }
    qint64 duration() const { return _duration; }
    qint64 buffered() const { return _buffered; }
    double volume() const { return _volume; }
    // Width over height of the clip (16:9 until known).
    double aspectRatio() const;
    const QImage& frame() const { return _frame; }

    // The newest picture of the texture a "frame" event names, read in place (null when there is
    // none or the event is malformed); serial, when given, gets the picture's number.
    static QImage pictureOf(const QVariantMap& event, quint64* serial = nullptr);

Q_SIGNALS:
    void initialized();
    void frameChanged();
    void progressChanged();
    void playingChanged(bool playing);
    // The clip reached its end (never while looping).
    void completed();
    void failed(const QString& message);

private:
    void call(const char* method, QVariantMap args = {});
    void onEvent(const QVariant& event);

    QString _source;
    QString _id;
    engine::EventSubscription _events;
    QImage _frame;
    quint64 _frameSerial = 0;
    QSize _size;
    QSize _box;
    qint64 _position = 0;
    qint64 _duration = 0;
    qint64 _buffered = 0;
    double _volume = 1.0;
    bool _initialized = false;
    bool _created = false;
    bool _playing = false;
};

}  // namespace plugins::video_player
