/*
 * Hosts named audio players behind one method channel. A call naming a player creates that player
 * on first use, with its own output and events channel. A play request parses a PCM WAV clip and
 * starts it on that output. URLs are downloaded first, and a per-player generation counter makes a
 * download replaced by a later play or a stop answer "aborted" instead of playing. The output's
 * finished and failed signals, pause, resume and stop become events on the player's channel,
 * through the sink held while the app listens.
 */
#include "plugins/audio_player/host/audio_player_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/audio_player/host/audio_output.h"
#include "plugins/audio_player/host/wav_clip.h"
#include "plugins/audio_player/protocol.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace plugins::audio_player {

namespace {
Q_LOGGING_CATEGORY(lcAudio, "vornix.audio")
constexpr qint64 kMaxClipBytes = 64LL * 1024 * 1024;
}  // namespace

// Players are only deleted by the plugin's destructor, so the raw Player pointers captured by
// signal, stream and download lambdas stay valid as long as the plugin does.
struct AudioPlayerPlugin::Player {
    QString id;
    AudioOutput* output = nullptr;
    // Set by the events channel's onListen and reset to an empty sink by onCancel; all state and
    // error events go through it.
    engine::EventSink sink;
    // A QPointer, so it reads null once the reply has been deleted after finishing.
    QPointer<QNetworkReply> download;
    quint64 generation = 0;  // a newer play or a stop makes older downloads stale
    // Set only after the output accepted a clip, cleared on completion, failure, stop or a new
    // play; pause and resume act only while it is set.
    bool playing = false;
};

// Production entry point: every player plays through the system's default audio output.
void AudioPlayerPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    registerWithRegistrar(registrar, [](QObject* parent) -> AudioOutput* { return new SystemAudioOutput(parent); });
}

// The factory chooses each player's output (tests pass a scripted one). The plugin is parented to
// the registrar, and the handler holds it through a QPointer, so a call arriving after the plugin
// is gone answers not implemented.
AudioPlayerPlugin* AudioPlayerPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar, MakeOutput makeOutput) {
    auto* plugin = new AudioPlayerPlugin(registrar, std::move(makeOutput));
    QPointer<AudioPlayerPlugin> self = plugin;
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([self](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (!self) return result.notImplemented();
            self->handle(call.method, call.arguments.toMap(), result);
        });
    return plugin;
}

AudioPlayerPlugin::AudioPlayerPlugin(engine::PluginRegistrar* registrar, MakeOutput makeOutput)
    : QObject(registrar), _registrar(registrar), _makeOutput(std::move(makeOutput)) {}

// Only the Player records are deleted here; each output was made with the plugin as its parent.
AudioPlayerPlugin::~AudioPlayerPlugin() { qDeleteAll(_players); }

// Returns the player for id, creating it on first use. Creation wires the output's signals to
// events and registers the player's events channel, so the app can listen once any call has named
// the player.
AudioPlayerPlugin::Player& AudioPlayerPlugin::player(const QString& id) {
    if (Player* p = _players.value(id)) return *p;
    auto* p = new Player;
    p->id = id;
    p->output = _makeOutput(this);
    _players.insert(id, p);
    // A clip that played to its end clears playing and reports "completed".
    connect(p->output, &AudioOutput::finished, this, [this, p] {
        p->playing = false;
        setState(*p, "completed");
    });
    // A failure during playback arrives as an error event on the stream, not as a state.
    connect(p->output, &AudioOutput::failed, this, [p](const QString& code) {
        p->playing = false;
        p->sink.error(code, u"Playback failed."_s);
    });
    engine::EventChannel::StreamHandler handler;
    handler.onListen = [p](const QVariant&, const engine::EventSink& sink) -> std::optional<engine::StreamError> {
        p->sink = sink;
        return std::nullopt;
    };
    handler.onCancel = [p](const QVariant&) { p->sink = {}; };
    engine::EventChannel(_registrar->messenger(), QString::fromLatin1(kEventsChannelPrefix) + id)
        .setStreamHandler(std::move(handler));
    return *p;
}

void AudioPlayerPlugin::setState(Player& p, const char* state) {
    p.sink.success(QVariantMap{{u"state"_s, QString::fromLatin1(state)}});
}

// The id is checked before the method, so any call with an id, even of an unknown method, creates
// the player.
void AudioPlayerPlugin::handle(const QString& method, const QVariantMap& args, const engine::MethodResult& result) {
    const QString id = args.value(u"playerId"_s).toString();
    if (id.isEmpty()) return result.error(u"invalid-argument"_s, u"A player id is required."_s);
    Player& p = player(id);
    // Only ensures the player and its events channel exist, so the app can listen before the first
    // play.
    if (method == kCreate) {
        result.success();
    } else if (method == kPlayBytes) {
        // Bumping the generation makes a running download stale; aborting it sends that download's
        // caller an "aborted" error.
        ++p.generation;
        if (p.download) p.download->abort();
        play(p, args.value(u"bytes"_s).toByteArray(), result);
    } else if (method == kPlayUrl) {
        // StrictMode rejects malformed text, and only http and https schemes are fetched.
        const QUrl url(args.value(u"url"_s).toString(), QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
            return result.error(u"invalid-argument"_s, u"Only http and https addresses are played."_s);
        // The generation is captured so the finished handler can tell whether a newer play or a
        // stop came in meanwhile.
        const quint64 generation = ++p.generation;
        // Silences the current clip while the address loads.
        p.output->stop();
        if (p.download) p.download->abort();
        // One network manager, made on the first URL, serves every player.
        if (!_network) _network = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        // Redirects are followed unless they go from https to http; the transfer is aborted after
        // 30000 ms without data.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(30000);
        QNetworkReply* reply = _network->get(request);
        p.download = reply;
        Player* pp = &p;
        // Once more than kMaxClipBytes (64 MiB) has arrived, the download is aborted, which ends
        // in a "load-failed" answer unless a newer request came in.
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > kMaxClipBytes) reply->abort();
        });
        // result is captured by copy, so the caller is answered when the download ends, not when
        // this handler returns.
        connect(reply, &QNetworkReply::finished, this, [this, pp, reply, generation, result] {
            reply->deleteLater();
            // Checked before the error, so a download aborted by a newer request answers "aborted"
            // rather than "load-failed".
            if (pp->generation != generation) return result.error(u"aborted"_s, u"A newer request replaced this one."_s);
            if (reply->error() != QNetworkReply::NoError) {
                qCDebug(lcAudio).noquote() << "Audio: the address could not be fetched:" << reply->error();
                return result.error(QString::fromLatin1(kLoadFailed), reply->errorString());
            }
            play(*pp, reply->readAll(), result);
        });
    } else if (method == kPause) {
        // playing stays true while paused, so resume can act. Pausing twice sends "paused" twice,
        // and pausing an idle player is a silent success.
        if (p.playing) {
            p.output->pause();
            setState(p, "paused");
        }
        result.success();
    } else if (method == kResume) {
        if (p.playing) {
            p.output->resume();
            setState(p, "playing");
        }
        result.success();
    } else if (method == kStop) {
        ++p.generation;
        if (p.download) p.download->abort();
        const bool was = p.playing;
        p.playing = false;
        p.output->stop();
        // Only a player that was playing reports "stopped"; stopping an idle one answers success
        // without an event.
        if (was) setState(p, "stopped");
        result.success();
    } else {
        result.notImplemented();
    }
}

// Parses the WAV header, hands only the sample bytes to the output, and answers the caller once
// playback has started.
void AudioPlayerPlugin::play(Player& p, const QByteArray& file, const engine::MethodResult& result) {
    const auto clip = WavClip::parse(file);
    if (!clip) return result.error(u"invalid-argument"_s, u"The clip is not a PCM WAV file."_s);
    // Cleared before start, so a refused start leaves the player idle rather than still marked as
    // playing the previous clip.
    p.playing = false;
    if (const auto refused = p.output->start(clip->format, file.mid(clip->dataOffset, clip->dataSize))) {
        // The message is chosen from the code: "no-output" reads as a missing device, and any
        // other code as an unplayable clip.
        return result.error(*refused, *refused == kNoOutput ? u"No audio output device was found."_s
                                                            : u"The clip could not be played."_s);
    }
    p.playing = true;
    setState(p, "playing");
    result.success();
}

}  // namespace plugins::audio_player
