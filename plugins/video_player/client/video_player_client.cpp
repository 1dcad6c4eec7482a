/*
 * Drives one clip played by the host, over a method channel and a per-player event channel. Each
 * VideoController takes an id of its own and asks the host to create the player in initialize. It
 * then listens on the events channel named after that id, keeping the latest frame, position,
 * duration, buffered time and playing state. Controls go out as calls tagged with the id, whose
 * replies are ignored. play, pause and seekTo do nothing until initialize has the host's answer.
 * The destructor stops listening and asks the host to dispose of the player.
 */
#include "plugins/video_player/client/video_player_client.h"

#include "plugins/video_player/protocol.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace plugins::video_player {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

namespace {
QString nextPlayerId() {
    // Ids count up from "video-1" in creation order, so each controller in the process gets a
    // distinct one.
    static quint64 counter = 0;
    return u"video-%1"_s.arg(++counter);
}
}  // namespace

VideoController::VideoController(QString source, QObject* parent)
    : QObject(parent), _source(std::move(source)), _id(nextPlayerId()) {}

VideoController::~VideoController() {
    // Listening stops before dispose is sent, so no further event is delivered to the controller
    // being destroyed.
    _events.cancel();
    call(kDispose);
}

void VideoController::call(const char* method, QVariantMap args) {
    args.insert(u"playerId"_s, _id);
    channel().invokeMethod(QString::fromLatin1(method), args, [](const engine::MethodResponse&) {});
}

QCoro::Task<> VideoController::initialize() {
    // The controller may be deleted while create is pending; self is null then, and the rest is
    // skipped.
    QPointer<VideoController> self(this);
    const QString method = QString::fromLatin1(kCreate);
    const QVariantMap args{{u"playerId"_s, _id}, {u"source"_s, _source}};
    // The call is sent now but awaited further down, so the frame size and the listen go out
    // before the host's answer arrives.
    auto created = channel().invoke(method, args);
    // From here on, setFrameSize sends straight to the host instead of only storing the box.
    _created = true;
    // The host made the player on "create": a size asked for before goes right after it.
    if (_box.isValid()) setFrameSize(_box);
    // The host makes the events channel on "create", which reaches it before this listen.
    const engine::EventChannel events(engine::appMessenger(), QString::fromLatin1(kEventsChannelPrefix) + _id);
    _events = events.listen(
        {}, [this](const QVariant& e) { onEvent(e); },
        [this](const engine::StreamError& e) {
            _playing = false;
            Q_EMIT failed(e.message);
        });
    const QVariantMap info = (co_await created).toMap();
    if (!self) co_return;
    _duration = info.value(u"duration"_s).toLongLong();
    const QSize size(info.value(u"width"_s).toInt(), info.value(u"height"_s).toInt());
    // A missing or zero width or height leaves _size unset, so the first frame supplies it.
    if (size.width() > 0 && size.height() > 0) _size = size;
    _initialized = true;
    Q_EMIT initialized();
}

// Playing and pausing show at once; the host's state events confirm (or correct) it.
void VideoController::play() {
    if (!_initialized) return;
    call(kPlay);
    // The assignment sits inside the emit, so the signal fires only when the state actually flips.
    if (!_playing) Q_EMIT playingChanged(_playing = true);
}
void VideoController::pause() {
    if (!_initialized) return;
    call(kPause);
    if (_playing) Q_EMIT playingChanged(_playing = false);
}
void VideoController::seekTo(qint64 positionMs) {
    if (_initialized) call(kSeekTo, {{u"position"_s, positionMs}});
}
void VideoController::setVolume(double volume) {
    // Volume is clamped before it is stored and sent: 1.5 becomes 1.0, and -0.2 becomes 0.0. It is
    // sent even before initialization.
    _volume = qBound(0.0, volume, 1.0);
    call(kSetVolume, {{u"volume"_s, _volume}});
    Q_EMIT progressChanged();
}
void VideoController::setLooping(bool looping) { call(kSetLooping, {{u"looping"_s, looping}}); }
void VideoController::setFrameSize(QSize size) {
    _box = size;
    // Before create has gone out the size is only kept; initialize sends it then.
    if (_created) call(kSetFrameSize, {{u"width"_s, size.width()}, {u"height"_s, size.height()}});
}

QImage VideoController::pictureOf(const QVariantMap& e, quint64* serial) {
    bool ok = false;
    const qint64 texture = e.value(u"textureId"_s).toLongLong(&ok);
    if (!ok || !engine::appMessenger()) return {};
    std::optional<engine::TextureLease> lease = engine::appMessenger()->acquireTexture(texture);
    // Each row must hold 4 bytes per pixel for the 32-bit format; for example, width 100 needs
    // bytesPerLine of at least 400.
    if (!lease || !lease->pixels || lease->width <= 0 || lease->height <= 0 || lease->bytesPerLine < 4 * lease->width)
        return {};
    if (serial) *serial = lease->serial;
    // The picture reads the host's pixels where they are and holds the lease while it (or a copy of
    // it) lives: nothing is copied per frame.
    auto* hold = new std::shared_ptr<void>(std::move(lease->hold));
    return QImage(lease->pixels, lease->width, lease->height, lease->bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                  [](void* held) { delete static_cast<std::shared_ptr<void>*>(held); }, hold);
}

double VideoController::aspectRatio() const {
    if (_size.width() > 0 && _size.height() > 0) return double(_size.width()) / _size.height();
    // Until a size is known, 16:9 (about 1.78) is reported.
    return 16.0 / 9.0;
}

void VideoController::onEvent(const QVariant& event) {
    const QVariantMap e = event.toMap();
    const QString kind = e.value(u"event"_s).toString();
    if (kind == u"frame"_s) {
        // Frame events that waited in the loop all lease the newest picture: shown once.
        quint64 serial = 0;
        QImage picture = pictureOf(e, &serial);
        // A serial already shown is skipped, so several queued events for one picture emit
        // frameChanged only once.
        if (picture.isNull() || (serial == _frameSerial && !_frame.isNull())) return;
        _frameSerial = serial;
        _frame = std::move(picture);
        // A size from create's answer wins; the first frame's size is taken only when none came.
        if (!_size.isValid() || _size.isEmpty()) _size = _frame.size();
        Q_EMIT frameChanged();
    } else if (kind == u"progress"_s) {
        _position = e.value(u"position"_s).toLongLong();
        // Duration only grows, so a progress event carrying 0 keeps a known length.
        _duration = qMax(_duration, e.value(u"duration"_s).toLongLong());
        _buffered = e.value(u"buffered"_s).toLongLong();
        Q_EMIT progressChanged();
    } else if (kind == u"state"_s) {
        const bool playing = e.value(u"playing"_s).toBool();
        // A state that matches the one play or pause already set emits nothing.
        if (playing == _playing) return;
        _playing = playing;
        Q_EMIT playingChanged(playing);
    } else if (kind == u"completed"_s) {
        // playing is cleared here without emitting playingChanged.
        _playing = false;
        Q_EMIT completed();
    }
}

}  // namespace plugins::video_player
