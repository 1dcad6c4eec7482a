/*
 * Plays one video source inside a widget: VornVideoPlayer owns a VideoController, shows a progress
 * ring while a detached coroutine awaits the controller's initialize(), then reveals a
 * VideoSurface that paints the controller's latest frame and a VideoControls strip for seeking,
 * play/pause and mute. The controller's progressChanged and playingChanged signals refresh the
 * controls and the surface's play mark. The failed signal, or an error thrown by initialize(),
 * sets _failed, leaves the surface and controls hidden and makes the player paint an error icon
 * and text. showVideoPlayer wraps a player in a modal dialog on the nearest overlay, and
 * playCachedVideo first awaits a cached file behind an undismissible ring, then opens that dialog.
 */
#include "components/chat/vorn_video_player.h"

#include "components/chat/chat_icon_button.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/overlay/modal_route.h"
#include "kit/overlay/overlay.h"
#include "kit/widgets/network_image_cache.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/video_player/client/video_player_client.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using plugins::video_player::VideoController;

namespace {
Q_LOGGING_CATEGORY(lcVideo, "vornix.video")

void paintPlayMark(QPainter& p, const QRectF& area, int padding, qreal dpr) {
    // The circle is the 28 px icon plus padding on each side, centred in area: padding 12 gives a
    // 52 px circle, and the icon is offset by half its size (14) from the circle's centre.
    const qreal side = 28 + 2.0 * padding;
    const QRectF circle(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawEllipse(circle);
    // Rendered at the device pixel ratio so the icon keeps its detail on high-density screens.
    const QPixmap icon = kit::SvgIcon::render(u":/svgs/chat/play.svg"_s, QSize(28, 28), Qt::white, dpr);
    p.drawPixmap(QPointF(circle.center().x() - 14, circle.center().y() - 14), icon);
}

// The bottom of the player: the seek bar (played, buffered, the rest), then play/pause, the time and
// the mute button, over a gradient from 80 % black to transparent.
class VideoControls : public QWidget {
public:
    // The top margin of 5 + kBar + 4 = 13 px leaves the strip that barRect paints the seek bar
    // into (y 5 to 9) clear of the button row.
    VideoControls(VideoController* controller, QWidget* parent) : QWidget(parent), _controller(controller) {
        setObjectName(u"controls"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 5 + kBar + 4, 12, 6);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // Starts with the pause icon; the refresh() at the end of the constructor sets the icons
        // from the controller's real state.
        _play = new ChatIconButton(u":/svgs/chat/pause.svg"_s, 24, Qt::white, 36, this);
        _play->setObjectName(u"play_pause"_s);
        connect(_play, &QAbstractButton::clicked, this, [this] {
            _controller->isPlaying() ? _controller->pause() : _controller->play();
        });
        row->addWidget(_play);
        _time = new QLabel(this);
        _time->setObjectName(u"time"_s);
        QFont tf = _time->font();
        tf.setPixelSize(12);
        _time->setFont(tf);
        QPalette pal = _time->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        _time->setPalette(pal);
        row->addWidget(_time);
        row->addStretch(1);
        _volume = new ChatIconButton(u":/svgs/chat/volume.svg"_s, 22, Qt::white, 36, this);
        _volume->setObjectName(u"volume"_s);
        // Mute toggles between 0 and 1: any volume above zero counts as sound on, so unmuting
        // always returns to full volume, not to an earlier level.
        connect(_volume, &QAbstractButton::clicked, this, [this] { _controller->setVolume(_controller->volume() > 0 ? 0.0 : 1.0); });
        row->addWidget(_volume);
        column->addLayout(row);
        refresh();
    }

    // Called at construction and, through the player, on every progressChanged and playingChanged;
    // update() repaints the seek bar, which is drawn in paintEvent rather than by a child widget.
    void refresh() {
        _play->setIconPath(_controller->isPlaying() ? u":/svgs/chat/pause.svg"_s : u":/svgs/chat/play.svg"_s);
        _volume->setIconPath(_controller->volume() > 0 ? u":/svgs/chat/volume.svg"_s : u":/svgs/chat/volume_off.svg"_s);
        _time->setText(text());
        update();
    }
    // For example position 3000 ms and duration 75000 ms give "00:03 / 01:15".
    QString text() const { return videoTime(_controller->position()) + u" / "_s + videoTime(_controller->duration()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The gradient runs from the bottom edge (alpha 204, about 80 %) up to fully transparent
        // at the top.
        QLinearGradient fade(0, height(), 0, 0);
        fade.setColorAt(0, QColor(0, 0, 0, 204));
        fade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), fade);
        const QRectF track = barRect();
        const qint64 duration = _controller->duration();
        // Fraction of the duration clamped to [0, 1]; a zero or unknown duration yields 0 instead
        // of dividing by zero. Buffered 30000 of 60000 ms fills half the track.
        auto share = [duration](qint64 t) { return duration > 0 ? qBound(0.0, double(t) / duration, 1.0) : 0.0; };
        // Painted in layers: the faint full track, then the buffered part over it, then the played
        // part in blue on top.
        p.fillRect(track, QColor(255, 255, 255, 26));
        p.fillRect(QRectF(track.left(), track.top(), track.width() * share(_controller->buffered()), track.height()),
                   QColor(255, 255, 255, 61));
        p.fillRect(QRectF(track.left(), track.top(), track.width() * share(_controller->position()), track.height()),
                   QColor(0x2196F3));
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Only presses at or above 8 px below the bar (y up to 17 with the bar at 5..9) start a
        // seek; lower presses inside the strip are still accepted so they do not reach the player.
        if (e->button() == Qt::LeftButton && e->position().y() <= barRect().bottom() + 8) {
            _seeking = true;
            seek(e->position().x());
        }
        e->accept();  // the controls never toggle playback
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Without mouse tracking, move events arrive only while a button is held, so this follows
        // a drag that began on the bar.
        if (_seeking) seek(e->position().x());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Any release ends the drag; accepting it keeps it from reaching
        // VornVideoPlayer::mouseReleaseEvent, which would toggle playback.
        _seeking = false;
        e->accept();
    }

private:
    static constexpr int kBar = 4;
    // 12 px in from each side: a 300 px wide strip gives a track from x 12 to 288.
    QRectF barRect() const { return QRectF(12, 5, width() - 24, kBar); }
    void seek(qreal x) {
        const QRectF track = barRect();
        // The track width is floored at 1 so a collapsed widget does not divide by zero. With a
        // 276 px track, x 150 gives (150 - 12) / 276 = 0.5, a seek to half the duration.
        const double share = qBound(0.0, (x - track.left()) / qMax(1.0, track.width()), 1.0);
        _controller->seekTo(qint64(share * _controller->duration()));
    }

    // Not owned here; the player creates the controller as its own child.
    VideoController* _controller;
    ChatIconButton* _play;
    ChatIconButton* _volume;
    QLabel* _time;
    bool _seeking = false;
};

}  // namespace

// Negative times show as zero and milliseconds are truncated to whole seconds. 75000 ms gives
// "01:15"; 3725000 ms gives 3725 s, so 1 hour, (62 % 60) = 2 minutes and 5 seconds, "1:02:05".
// Hours are not zero-padded.
QString videoTime(qint64 ms) {
    const qint64 total = qMax<qint64>(0, ms) / 1000;
    const qint64 hours = total / 3600;
    const QString mmss = u"%1:%2"_s.arg((total / 60) % 60, 2, 10, QChar(u'0')).arg(total % 60, 2, 10, QChar(u'0'));
    return hours > 0 ? u"%1:%2"_s.arg(hours).arg(mmss) : mmss;
}

// --- Surface -----------------------------------------------------------------------------------

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

// Dropping every connection from the old controller to this surface first stops its frames from
// repainting here. _controller is a QPointer, so a deleted controller reads as null in paintEvent.
void VideoSurface::setController(VideoController* controller) {
    if (_controller) disconnect(_controller, nullptr, this, nullptr);
    _controller = controller;
    if (controller) {
        // qOverload picks the no-argument QWidget::update among its overloads.
        connect(controller, &VideoController::frameChanged, this, qOverload<>(&QWidget::update));
        // The new controller gets the surface's current size straight away instead of waiting for
        // the next resize.
        sendSize();
    }
    update();
}

void VideoSurface::setRadius(int radius) {
    _radius = radius;
    update();
}

void VideoSurface::setBackground(const QColor& colour) {
    _background = colour;
    update();
}

void VideoSurface::setBorder(const QColor& colour) {
    _border = colour;
    update();
}

// The padding is stored even when the visibility is unchanged, but only a change of visibility
// repaints, so a padding change alone shows at the next paint.
void VideoSurface::setPlayMark(bool shown, int padding) {
    _markPadding = padding;
    if (shown == _playMark) return;
    _playMark = shown;
    update();
}

void VideoSurface::sendSize() {
    // Frames are requested in physical pixels: 400x300 at a ratio of 2.0 asks for 800x600. An
    // empty size before layout, or no controller, sends nothing.
    if (_controller && !size().isEmpty()) _controller->setFrameSize((QSizeF(size()) * devicePixelRatioF()).toSize());
}

void VideoSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    sendSize();
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rounded clip covers the background, the frame and the play mark.
    if (_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), _radius, _radius);
        p.setClipPath(clip);
    }
    p.fillRect(rect(), _background);
    if (_controller && !_controller->frame().isNull()) {
        const QImage& frame = _controller->frame();
        // Letterboxed at the frame's aspect ratio: a 1920x1080 frame in a 400x400 surface is drawn
        // 400x225, starting at y 87.5.
        QSizeF shown = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, frame);
    }
    if (_playMark) paintPlayMark(p, QRectF(rect()), _markPadding, devicePixelRatioF());
    if (_border.isValid()) {
        // Clipping is switched off so the antialiased stroke is not cut by the rounded clip; the
        // half-pixel inset centres the 1 px line on the edge pixels.
        p.setClipping(false);
        p.setPen(QPen(_border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    }
}

// --- Player ------------------------------------------------------------------------------------

VornVideoPlayer::VornVideoPlayer(const QString& source, QWidget* parent)
    : QWidget(parent), _controller(new VideoController(source, this)) {
    setObjectName(u"video_player"_s);
    _surface = new VideoSurface(this);
    // Clicks pass through the surface to the player's mouseReleaseEvent, which toggles playback.
    _surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The surface and controls stay hidden until initialization succeeds; the ring is visible
    // meanwhile.
    _surface->hide();
    _ring = new kit::ProgressRing(36, 3, QColor(0x327EFA), this);
    auto* controls = new VideoControls(_controller, this);
    controls->hide();
    _controls = controls;
    auto refresh = [this, controls] {
        controls->refresh();
        // The play mark appears only after initialization and while paused; padding 12 makes a 52
        // px circle.
        _surface->setPlayMark(_initialized && !_controller->isPlaying(), 12);
    };
    connect(_controller, &VideoController::progressChanged, this, refresh);
    connect(_controller, &VideoController::playingChanged, this, refresh);
    // The failed signal can come at any time, even after initialization; hiding the children lets
    // paintEvent's error view show through.
    connect(_controller, &VideoController::failed, this, [this](const QString& message) {
        qCWarning(lcVideo).noquote() << "Video Player Setup Error: " + message;
        _failed = true;
        _surface->hide();
        _controls->hide();
        _ring->hide();
        update();
    });

    // self is a parameter, which the coroutine frame keeps, rather than a capture of this local
    // lambda, which ends when the constructor returns.
    auto start = [](VornVideoPlayer* self) -> QCoro::Task<> {
        // The player may be destroyed during the await; guard is checked before self is touched
        // afterwards.
        auto guard = kit::alive(self);
        VideoController* controller = self->_controller;
        try {
            co_await controller->initialize();
        } catch (const engine::PlatformException& e) {
            qCWarning(lcVideo).noquote() << "Video Player Init Error: " + e.message;
            if (guard) self->_failed = true;
        } catch (...) {
            qCWarning(lcVideo).noquote() << "Video Player Setup Error: " + kit::Error::current().text();
            if (guard) self->_failed = true;
        }
        if (!guard) co_return;
        // The ring goes away on success and failure alike.
        self->_ring->hide();
        if (!self->_failed) {
            self->_initialized = true;
            self->_surface->setController(controller);
            self->_surface->show();
            self->_controls->show();
            controller->setLooping(true);
            controller->play();
            // Lays out the newly shown surface and controls against the current size.
            self->place();
        }
        self->update();
    };
    // Runs without being awaited, so the constructor returns while loading continues.
    kit::detach(start(this));
}

VornVideoPlayer::~VornVideoPlayer() = default;

// The cast holds because the constructor always stores a VideoControls in _controls.
QString VornVideoPlayer::timeText() const { return static_cast<VideoControls*>(_controls)->text(); }

void VornVideoPlayer::togglePlay() {
    // Taps do nothing while loading or after a failure.
    if (!_initialized || _failed) return;
    _controller->isPlaying() ? _controller->pause() : _controller->play();
}

void VornVideoPlayer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) togglePlay();
}

void VornVideoPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void VornVideoPlayer::place() {
    _surface->setGeometry(rect());
    _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
    // The strip's height is its layout's hint: 13 px top margin, the button row and 6 px bottom
    // margin.
    const int h = _controls->sizeHint().height();
    _controls->setGeometry(0, height() - h, width(), h);
    // Raised so the controls paint over the full-size surface.
    _controls->raise();
}

void VornVideoPlayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black under everything; the error view is drawn only once playback has failed.
    p.fillRect(rect(), Qt::black);
    if (!_failed) return;
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(14);
    p.setFont(f);
    const int textH = QFontMetrics(f).height();
    // The 40 px icon, a 12 px gap and one text line are centred as a block: height 300 and a 17 px
    // line give top 115 and the text at 167.
    const int top = (height() - (40 + 12 + textH)) / 2;
    p.drawPixmap(QPoint((width() - 40) / 2, top),
                 kit::SvgIcon::render(u":/svgs/icons/error.svg"_s, QSize(40, 40), QColor(0xDD3333), devicePixelRatioF()));
    p.setPen(Qt::white);
    p.drawText(QRect(0, top + 52, width(), textH), Qt::AlignCenter, u"Failed to play video"_s);
}

// --- Dialogs -----------------------------------------------------------------------------------

namespace {

class VideoPlayerDialog : public QWidget {
public:
    // A top bar with a close button over the player; sizeHint reports the size given by
    // showVideoPlayer. close and player are public so the caller can connect to them.
    VideoPlayerDialog(const QString& source, QSize size) : _size(size) {
        setObjectName(u"video_player_dialog"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new QWidget(this);
        bar->setAutoFillBackground(true);
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, QColor(0, 0, 0, 222));
        bar->setPalette(pal);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 8, 16, 8);
        row->addStretch(1);
        close = new ChatIconButton(u":/svgs/chat/close.svg"_s, 22, Qt::white, 32, bar);
        close->setObjectName(u"close"_s);
        row->addWidget(close);
        column->addWidget(bar);
        player = new VornVideoPlayer(source, this);
        // Stretch 1 gives the player all the height below the bar.
        column->addWidget(player, 1);
    }
    QSize sizeHint() const override { return _size; }

    ChatIconButton* close;
    VornVideoPlayer* player;

private:
    QSize _size;
};

// The overlay nearest to context, else the root overlay; null when neither exists, which makes the
// callers do nothing.
kit::Overlay* overlayFor(QWidget* context) {
    kit::Overlay* overlay = context ? kit::Overlay::of(context) : nullptr;
    return overlay ? overlay : kit::Overlay::root();
}

}  // namespace

void showVideoPlayer(QWidget* context, const QString& source) {
    kit::Overlay* overlay = overlayFor(context);
    if (!overlay) return;
    kit::ModalOptions options;
    options.opener = context;
    options.kind = kit::ModalOptions::Kind::Dialog;
    options.background = Qt::black;
    options.radius = 16;
    options.insets = QMargins(16, 24, 16, 24);
    // Not dismissed by tapping the barrier: only the close button ends the dialog.
    options.barrierDismissible = false;
    options.maxHeightFactor = 1.0;
    const QSize window = overlay->host()->size();
    // 95 % of the host's width and 60 % of its height: a 1000x800 host gives 950x480.
    auto* dialog = new VideoPlayerDialog(source, QSize(int(window.width() * 0.95), int(window.height() * 0.6)));
    kit::ModalRoute* route = kit::ModalRoute::open(overlay, options, dialog);
    // route is the connection's context, so the connection ends with the route.
    QObject::connect(dialog->close, &QAbstractButton::clicked, route, [route] { route->close(); });
}

// url is taken by value so the string lives in the coroutine frame across the await. The progress
// route is a QPointer, so a route destroyed meanwhile reads as null.
QCoro::Task<> playCachedVideo(QWidget* context, QString url) {
    auto guard = kit::alive(context);
    kit::Overlay* overlay = overlayFor(context);
    QPointer<kit::ModalRoute> progress;
    if (overlay) {
        kit::ModalOptions options;
        options.opener = context;
        options.barrierDismissible = false;
        options.background = Qt::transparent;
        options.shadow = false;
        auto* box = new QWidget;
        box->setObjectName(u"video_caching"_s);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(new kit::ProgressRing(36, 3, QColor(0x327EFA), box), 0, Qt::AlignCenter);
        progress = kit::ModalRoute::open(overlay, options, box);
    }
    QString source = url;
    try {
        auto cached = kit::NetworkImageCache::instance().file(url);
        // Any caching failure falls back to playing the address itself.
        source = co_await cached;
    } catch (...) {
        qCWarning(lcVideo).noquote() << "Video caching error: " + kit::Error::current().text();
        source = url;
    }
    // When context has gone, the ring is still closed but no player is opened.
    if (!guard) {
        if (progress) progress->close();
        co_return;
    }
    if (progress) progress->close();
    showVideoPlayer(context, source);
}
