#include "plugins/video_player/host/video_player_plugin.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "engine/texture_registry.h"
#include "plugins/video_player/protocol.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMediaTimeRange>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QTimer>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <optional>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace plugins::video_player {

namespace {
Q_LOGGING_CATEGORY(lcVideo, "vornix.video")

// The largest clip fetched for playing (the storage takes objects up to this size).
constexpr qint64 kMaxClipBytes = 512LL * 1024 * 1024;

constexpr QLatin1StringView kClipFolderPrefix{"vornix-video-"};

// The process's own folder for fetched clips: owner-only (0700), gone when the process ends. Its name
// carries the process id, so that a later start can tell the folder of a run that was killed.
const QTemporaryDir& clipFolder() {
    static const QTemporaryDir dir(QDir::tempPath() + u'/' + kClipFolderPrefix +
                                   QString::number(QCoreApplication::applicationPid()) + u"-XXXXXX"_s);
    return dir;
}
}  // namespace

void sweepClipFoldersOfEndedRuns(const QString& base) {
    const QStringList names = QDir(base).entryList({kClipFolderPrefix + u"*-*"_s}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        bool isNumber = false;
        const qint64 pid = name.mid(kClipFolderPrefix.size()).section(u'-', 0, 0).toLongLong(&isNumber);
        if (!isNumber || pid <= 0 || pid == QCoreApplication::applicationPid()) continue;
        // A live process (also one of another user's that took the number since) keeps its folder.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        // Only a real folder of this user's own: never one of another user's, nor through a link.
        const QString path = base + u'/' + name;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (QDir(path).removeRecursively()) qCDebug(lcVideo).noquote() << "Video: removed the clips of an ended run in" << path;
    }
}

QImage framePicture(const QVideoFrame& frame, QSize box) {
    if (!frame.isValid()) return {};
    QImage image = frame.toImage();
    if (image.isNull()) return {};
    if (box.isValid() && !box.isEmpty() && (image.width() > box.width() || image.height() > box.height()))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Qt's conversion gives premultiplied ARGB: kept as it is, no second pass over the pixels.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

void sendFrame(const engine::EventSink& events, engine::TextureRegistry& textures, qint64 texture,
               const QVideoFrame& frame, QSize box) {
    if (!events.isActive()) return;
    QImage image = framePicture(frame, box);
    if (image.isNull()) return;
    const QVariantMap event{{u"event"_s, u"frame"_s},
                            {u"textureId"_s, texture},
                            {u"width"_s, image.width()},
                            {u"height"_s, image.height()}};
    textures.publish(texture, std::move(image));
    events.success(event);
}

struct VideoPlayerPlugin::Player {
    QString id;
    QMediaPlayer* media = nullptr;
    QVideoSink* sink = nullptr;
    QAudioOutput* audio = nullptr;  // none when the machine has no sound output
    engine::EventSink events;
    std::shared_ptr<engine::TextureRegistry> textures;
    qint64 texture = 0;  // where the frames go
    std::optional<engine::MethodResult> pending;  // the "create" call until the clip is loaded
    QPointer<QNetworkReply> download;             // an http(s) clip on its way to `clip`
    std::unique_ptr<QTemporaryFile> clip;
    QSize box;
    bool looping = false;
    bool local = false;
    bool disposed = false;  // waiting for the media player to go: its queued signals still arrive

    ~Player() {
        if (download) download->abort();
        // The sink and audio output are children of the player: gone with it.
        delete media;
        if (textures) textures->unregisterTexture(texture);
    }

    void progress() const {
        if (!events.isActive()) return;
        const qint64 duration = media->duration();
        qint64 buffered = duration;
        if (!local) buffered = qMax(media->position(), qint64(media->bufferedTimeRange().latestTime() / 1000));
        events.success(QVariantMap{{u"event"_s, u"progress"_s},
                                   {u"position"_s, media->position()},
                                   {u"duration"_s, duration},
                                   {u"buffered"_s, qMin(buffered, duration)}});
    }

    void frame(const QVideoFrame& f) const { sendFrame(events, *textures, texture, f, box); }

    void fail(const QString& message) {
        if (pending) {
            pending->error(QString::fromLatin1(kInitFailed), message);
            pending.reset();
        } else {
            events.error(QString::fromLatin1(kPlaybackFailed), message);
        }
    }
};

void VideoPlayerPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // The FFmpeg media backend plays H.264 with what Debian installs; the GStreamer one lacks its
    // plugins. A backend the user chose stays.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // A run that was killed could not remove its copies of the clips it played.
    sweepClipFoldersOfEndedRuns(QDir::tempPath());
    auto* plugin = new VideoPlayerPlugin(registrar);
    QPointer<VideoPlayerPlugin> self = plugin;
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([self](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (!self) return result.notImplemented();
            self->handle(call.method, call.arguments.toMap(), result);
        });
}

VideoPlayerPlugin::VideoPlayerPlugin(engine::PluginRegistrar* registrar)
    : QObject(registrar), _registrar(registrar), _textures(registrar->textures()) {}

VideoPlayerPlugin::~VideoPlayerPlugin() {
    qDeleteAll(_players);
    qDeleteAll(_disposing);
}

void VideoPlayerPlugin::handle(const QString& method, const QVariantMap& args, const engine::MethodResult& result) {
    const QString id = args.value(u"playerId"_s).toString();
    if (id.isEmpty()) return result.error(u"invalid-argument"_s, u"A player id is required."_s);
    if (method == kCreate) return create(id, args.value(u"source"_s).toString(), result);
    if (method == kDispose) {
        dispose(id);
        return result.success();
    }
    Player* p = _players.value(id);
    if (!p) return result.error(u"invalid-argument"_s, u"No such player."_s);
    if (method == kPlay) {
        p->media->play();
    } else if (method == kPause) {
        p->media->pause();
    } else if (method == kSeekTo) {
        p->media->setPosition(qBound(qint64(0), args.value(u"position"_s).toLongLong(), qMax(qint64(0), p->media->duration())));
        p->progress();
    } else if (method == kSetVolume) {
        if (p->audio) p->audio->setVolume(float(qBound(0.0, args.value(u"volume"_s).toDouble(), 1.0)));
    } else if (method == kSetLooping) {
        p->looping = args.value(u"looping"_s).toBool();
    } else if (method == kSetFrameSize) {
        p->box = QSize(args.value(u"width"_s).toInt(), args.value(u"height"_s).toInt());
        // The picture shown now, at the new size, without waiting for the next frame.
        p->frame(p->sink->videoFrame());
    } else {
        return result.notImplemented();
    }
    result.success();
}

void VideoPlayerPlugin::create(const QString& id, const QString& source, const engine::MethodResult& result) {
    dispose(id);
    const QUrl parsed(source, QUrl::StrictMode);
    const bool network = parsed.isValid() && (parsed.scheme() == u"http" || parsed.scheme() == u"https");
    // Anything else with a scheme (ftp, rtsp, data ...) is refused: the decoder would open it.
    const bool otherScheme = parsed.isValid() && !network && !parsed.scheme().isEmpty() && parsed.scheme() != u"file";
    const QUrl url = network ? parsed : parsed.scheme() == u"file" ? parsed : QUrl::fromLocalFile(source);
    if (source.isEmpty() || otherScheme || (!network && (!url.isLocalFile() || url.toLocalFile().isEmpty())))
        return result.error(u"invalid-argument"_s, u"Only http(s) addresses and local files are played."_s);

    if (!_textures) return result.error(QString::fromLatin1(kInitFailed), u"The engine shares no pictures."_s);

    auto* p = new Player;
    p->id = id;
    p->textures = _textures;
    p->texture = _textures->registerTexture();
    p->local = !network;
    p->pending = result;
    p->media = new QMediaPlayer;
    p->sink = new QVideoSink(p->media);
    p->media->setVideoSink(p->sink);
    // Qt's FFmpeg backend crashes on an audio output when no device exists: silent playback then.
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        p->audio = new QAudioOutput(p->media);
        p->media->setAudioOutput(p->audio);
    }
    _players.insert(id, p);

    engine::EventChannel::StreamHandler handler;
    handler.onListen = [p](const QVariant&, const engine::EventSink& sink) -> std::optional<engine::StreamError> {
        p->events = sink;
        return std::nullopt;
    };
    handler.onCancel = [p](const QVariant&) { p->events = {}; };
    engine::EventChannel(_registrar->messenger(), QString::fromLatin1(kEventsChannelPrefix) + id)
        .setStreamHandler(std::move(handler));

    connect(p->sink, &QVideoSink::videoFrameChanged, p->media, [p](const QVideoFrame& f) { p->frame(f); });
    connect(p->media, &QMediaPlayer::positionChanged, p->media, [p] { p->progress(); });
    connect(p->media, &QMediaPlayer::playbackStateChanged, p->media, [p](QMediaPlayer::PlaybackState s) {
        if (p->events.isActive())
            p->events.success(QVariantMap{{u"event"_s, u"state"_s}, {u"playing"_s, s == QMediaPlayer::PlayingState}});
    });
    connect(p->media, &QMediaPlayer::errorOccurred, p->media, [p](QMediaPlayer::Error, const QString& message) {
        qCWarning(lcVideo).noquote() << "Video: playback error:" << message;
        p->fail(message.isEmpty() ? u"The video could not be played."_s : message);
    });
    connect(p->media, &QMediaPlayer::mediaStatusChanged, p->media, [p](QMediaPlayer::MediaStatus status) {
        if (p->disposed) return;
        switch (status) {
            case QMediaPlayer::LoadedMedia:
            case QMediaPlayer::BufferingMedia:
            case QMediaPlayer::BufferedMedia:
                if (p->pending) {
                    // Qt's FFmpeg backend reports a file it could not open as loaded after the error.
                    if (p->media->error() != QMediaPlayer::NoError) return p->fail(p->media->errorString());
                    const QSize size = p->media->metaData().value(QMediaMetaData::Resolution).toSize();
                    p->pending->success(QVariantMap{{u"duration"_s, p->media->duration()},
                                                    {u"width"_s, size.width()},
                                                    {u"height"_s, size.height()}});
                    p->pending.reset();
                    // Paused at the start: the first frame shows until the caller plays.
                    if (p->media->playbackState() == QMediaPlayer::StoppedState) p->media->pause();
                }
                break;
            case QMediaPlayer::InvalidMedia: p->fail(u"The video could not be decoded."_s); break;
            case QMediaPlayer::EndOfMedia:
                if (p->looping) {
                    p->media->setPosition(0);
                    p->media->play();
                } else if (p->events.isActive()) {
                    p->progress();
                    p->events.success(QVariantMap{{u"event"_s, u"completed"_s}});
                }
                break;
            default: break;
        }
    });
    if (network) return fetch(p, url);
    p->media->setSource(url);
}

void VideoPlayerPlugin::fetch(Player* p, const QUrl& url) {
    if (!clipFolder().isValid()) return p->fail(u"No private temporary folder for the video."_s);
    p->clip = std::make_unique<QTemporaryFile>(clipFolder().filePath(u"clip-XXXXXX"_s));  // 0600
    if (!p->clip->open()) return p->fail(u"The video could not be stored for playing."_s);
    if (!_network) _network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = _network->get(request);
    p->download = reply;
    connect(reply, &QNetworkReply::readyRead, reply, [p, reply] {
        const QByteArray bytes = reply->readAll();
        if (p->clip->size() + bytes.size() > kMaxClipBytes || p->clip->write(bytes) != bytes.size()) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [p, reply] {
        reply->deleteLater();
        if (p->disposed) return;
        p->download = nullptr;
        if (reply->error() != QNetworkReply::NoError) {
            qCDebug(lcVideo).noquote() << "Video: the clip could not be fetched:" << reply->error();
            return p->fail(reply->errorString());
        }
        const QByteArray rest = reply->readAll();
        if (p->clip->write(rest) != rest.size() || !p->clip->flush()) return p->fail(u"The video could not be stored for playing."_s);
        // All of it is here now: what is buffered is the whole clip.
        p->local = true;
        p->media->setSource(QUrl::fromLocalFile(p->clip->fileName()));
    });
}

void VideoPlayerPlugin::dispose(const QString& id) {
    Player* p = _players.take(id);
    if (!p) return;
    if (p->pending) p->pending->error(QString::fromLatin1(kInitFailed), u"The player was disposed."_s);
    p->pending.reset();
    engine::EventChannel(_registrar->messenger(), QString::fromLatin1(kEventsChannelPrefix) + id).setStreamHandler({});
    p->events = {};
    p->disposed = true;
    if (p->download) p->download->abort();
    p->media->stop();
    // Frames come from the decoder's thread as queued calls that may already wait in the loop: the
    // player's state lives until the media player itself goes (which drops what still waits for it),
    // on a later turn, never from inside one of the player's own signals. QMediaPlayer cuts all its
    // connections as it goes, `destroyed` included, so nothing may wait for that signal.
    _disposing.insert(p);
    QTimer::singleShot(0, this, [this, p] {
        if (_disposing.remove(p)) delete p;
    });
}

}  // namespace plugins::video_player
