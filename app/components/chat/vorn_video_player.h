// Videos in messages: the surface that shows a clip's frames, the player with its controls, the
// player dialog and the cached playback that opens it.
#pragma once

#include <QCoroTask>
#include "plugins/video_player/client/video_player_client.h"

#include <QPointer>
#include <QWidget>

namespace kit {
class ProgressRing;
}

// A clip time as minutes and seconds ("01:15"); from an hour up with the hours in front ("1:02:05").
QString videoTime(qint64 ms);

// The latest frame of a controller, centred at its own aspect ratio on black, with rounded corners;
// the frames come at the surface's own size. Optionally a round play mark in the middle.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);
    void setController(plugins::video_player::VideoController* controller);
    void setRadius(int radius);
    // What shows before the first frame (black by default) and a faint edge drawn over the picture.
    void setBackground(const QColor& colour);
    void setBorder(const QColor& colour);
    // The 50 % black circle with a white play icon (shown while paused); padding around the 28 px icon.
    void setPlayMark(bool shown, int padding);
    bool playMarkShown() const { return _playMark; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sendSize();
    QPointer<plugins::video_player::VideoController> _controller;
    int _radius = 0;
    QColor _background = Qt::black;
    QColor _border;
    int _markPadding = 12;
    bool _playMark = false;
};

// A looping player for one source (an http(s) address or a local file): a ring while it loads, the
// video with a tap to play or pause, a seek bar showing what is buffered, the time and a mute button;
// "Failed to play video" when the clip cannot be played.
class VornVideoPlayer : public QWidget {
    Q_OBJECT
public:
    explicit VornVideoPlayer(const QString& source, QWidget* parent = nullptr);
    ~VornVideoPlayer() override;

    plugins::video_player::VideoController* controller() const { return _controller; }
    bool isInitialized() const { return _initialized; }
    bool hasFailed() const { return _failed; }
    // The texts of the control row, for tests: "00:03 / 01:15".
    QString timeText() const;
    QWidget* controls() const { return _controls; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();
    void togglePlay();

    plugins::video_player::VideoController* _controller;
    VideoSurface* _surface;
    kit::ProgressRing* _ring;
    QWidget* _controls;
    bool _initialized = false;
    bool _failed = false;
};

// The player dialog over the window that holds context: black, rounded, a top bar with a close button.
void showVideoPlayer(QWidget* context, const QString& source);

// Fetches the video into the file cache behind a ring that cannot be dismissed, then opens the player
// on the cached file (on the address itself when caching fails) if context is still shown.
QCoro::Task<> playCachedVideo(QWidget* context, QString url);
