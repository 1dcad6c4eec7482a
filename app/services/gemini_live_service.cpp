/*
 * Runs a live voice session over a WebSocket. connect fetches the endpoint, opens the socket,
 * sends a set-up frame, waits for its acknowledgement, then starts the microphone. Each microphone
 * chunk passes a loudness gate and leaves as base64 PCM inside a JSON frame. Answer frames are
 * parsed: audio parts are queued and played as WAV batches, and text parts go to onTranscript. A
 * session counter, bumped by every disconnect, lets each await in connect and each captured
 * callback tell whether its session is still current, and a batch counter does the same for
 * playback. Callbacks report connection, talking, transcript and error changes.
 */
#include "app/services/gemini_live_service.h"

#include "app/services/analytics_service.h"
#include "app/services/app_permission_service.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "plugins/firebase_core/client/firebase_core_client.h"
#include "plugins/microphone/client/microphone_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcLive, "vornix.live")

void putLe32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
void putLe16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// Any code other than the two named here, including "no-device" from a failed permission query, is
// reported as no microphone.
QString microphoneMessage(const QString& code) {
    if (code == u"device-lost") return u"The microphone was disconnected."_s;
    if (code == u"denied") return u"Microphone access was refused."_s;
    return u"No microphone was found."_s;
}
}  // namespace

GeminiLiveService& GeminiLiveService::instance() {
    // Allocated once and never deleted, so the instance is never destroyed, not even by static
    // destruction at exit.
    static GeminiLiveService* service = new GeminiLiveService();
    return *service;
}

GeminiLiveService::GeminiLiveService() = default;

// ---- The protocol's pieces ------------------------------------------------------------------------------

double GeminiLiveService::rms(const QByteArray& pcm) {
    // Reads the bytes as 16-bit little-endian signed samples and ignores an odd trailing byte.
    // Example: samples 3 and -4 give sqrt((9 + 16) / 2) ≈ 3.54; fewer than two bytes give 0.
    const qsizetype n = pcm.size() / 2;
    if (n == 0) return 0.0;
    const auto* bytes = reinterpret_cast<const uchar*>(pcm.constData());
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double s = qFromLittleEndian<qint16>(bytes + 2 * i);
        sum += s * s;
    }
    return std::sqrt(sum / double(n));
}

QString GeminiLiveService::modelPath(const QString& model) {
    // Example: "x" becomes "models/x", while "models/x" is kept as it is.
    return model.startsWith(u"models/"_s) ? model : u"models/"_s + model;
}

// An absent or empty intent leaves the instruction unchanged; otherwise the intent is appended
// after a blank line.
QString GeminiLiveService::instructionFor(const std::optional<QString>& intent, const QString& instruction) {
    if (!intent || intent->isEmpty()) return instruction;
    return instruction + u"\n\nThe user's current intent is: "_s + *intent +
           u". Please prioritize helping them with this context."_s;
}

QByteArray GeminiLiveService::setupFrame(const QString& instruction) {
    // Keys in the documented order (QJsonObject would sort them).
    QByteArray setup = "{\"setup\":{\"model\":";
    // Serialising a one-element array and stripping its brackets yields the model path as a
    // properly escaped JSON string.
    setup += QJsonDocument(QJsonArray{modelPath(QString::fromLatin1(kModel))}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    setup += ",\"generationConfig\":{\"responseModalities\":[\"AUDIO\"],\"speechConfig\":{\"voiceConfig\":"
             "{\"prebuiltVoiceConfig\":{\"voiceName\":\"Aoede\"}}}}";
    // An empty instruction leaves systemInstruction out entirely rather than sending empty text.
    if (!instruction.isEmpty()) {
        const QJsonObject system{{u"parts"_s, QJsonArray{QJsonObject{{u"text"_s, instruction}}}}};
        setup += ",\"systemInstruction\":" + QJsonDocument(system).toJson(QJsonDocument::Compact);
    }
    setup += "}}";
    return setup;
}

QByteArray GeminiLiveService::audioFrame(const QByteArray& pcm) {
    // The base64 alphabet contains no character that needs JSON escaping, so the encoded audio can
    // be spliced into the frame as it is.
    return "{\"realtimeInput\":{\"audio\":{\"mimeType\":\"audio/pcm;rate=16000\",\"data\":\"" + pcm.toBase64() + "\"}}}";
}

// Builds the standard 44-byte RIFF header for uncompressed PCM: format 1, one channel, 24000
// samples per second, 48000 bytes per second, 2-byte frames of 16 bits. The RIFF size is the data
// size plus 36, the header bytes that follow that field. Example: 4800 bytes of PCM give a RIFF
// size of 4836 and a 4844-byte result.
QByteArray GeminiLiveService::wavClip(const QByteArray& pcm) {
    QByteArray wav;
    wav.reserve(44 + pcm.size());
    wav += "RIFF";
    putLe32(wav, quint32(pcm.size() + 36));
    wav += "WAVEfmt ";
    putLe32(wav, 16);
    putLe16(wav, 1);
    putLe16(wav, 1);
    putLe32(wav, 24000);
    putLe32(wav, 48000);
    putLe16(wav, 2);
    putLe16(wav, 16);
    wav += "data";
    putLe32(wav, quint32(pcm.size()));
    wav += pcm;
    return wav;
}

QString GeminiLiveService::redacted(QString text) const {
    // The session's address carries its access: neither it nor its key ever reaches a log or a toast.
    if (!_endpoint.isEmpty()) {
        text.replace(_endpoint, u"the live-voice endpoint"_s);
        // The key is read fully decoded so its plain form is replaced too; the whole endpoint has
        // already been replaced above, so this catches copies of the key that appear on their own.
        const QString key = QUrlQuery(QUrl(_endpoint)).queryItemValue(u"key"_s, QUrl::FullyDecoded);
        if (!key.isEmpty()) text.replace(key, u"[key]"_s);
    }
    return text;
}

// ---- State ------------------------------------------------------------------------------------------------

void GeminiLiveService::setConnected(bool value) {
    // The callback fires only on a real change, so repeated disconnects do not repeat the
    // notification.
    if (_connected == value) return;
    _connected = value;
    if (auto cb = onConnectionChanged) cb(value);
}

void GeminiLiveService::setTalking(bool value) {
    if (_talking == value) return;
    _talking = value;
    if (auto cb = onTalkingChanged) cb(value);
}

// ---- Session ------------------------------------------------------------------------------------------------

QCoro::Task<GeminiLiveService::ConnectFailure> GeminiLiveService::connect(std::optional<QString> intent,
                                                                          QString instruction) {
    // A call while a session is open or opening returns no failure and leaves that session alone.
    if (_connected || _connecting) co_return std::nullopt;
    const quint64 session = ++_session;
    _connecting = true;
    // Every wait below may be cut short by disconnect (a new session number): the open then gives up
    // quietly and closes whatever it opened.
    auto fail = [this](const QString& reason) -> QString {
        const QString safe = redacted(reason);
        qCDebug(lcLive).noquote() << u"GeminiLiveService: Failed to connect to Gemini Live: "_s + safe;
        return u"Live voice could not connect: "_s + safe;
    };

    QString url;
    QString failure;
    try {
        // endpointSource, when set, replaces the default endpoint lookup.
        QCoro::Task<QString> source =
            endpointSource ? endpointSource() : plugins::firebase_core::Firebase::liveEndpoint();
        url = co_await source;
        if (url.isEmpty()) failure = u"no endpoint was given."_s;
    } catch (...) {
        failure = kit::Error::current().text();
    }
    // A disconnect during the await means a newer state owns the service, so the abandoned attempt
    // returns no failure.
    if (session != _session) co_return std::nullopt;
    if (!failure.isEmpty()) {
        const QString message = fail(failure);
        // disconnect clears _connecting and the other session state so that a later connect can
        // start afresh.
        co_await disconnect();
        co_return message;
    }

    // Stored before the open so that redacted can scrub the address and key from any open error.
    _endpoint = url;
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // The open waits on whichever of connected, error or disconnected comes first; an empty result
    // means the socket opened.
    kit::Completer<QString> opened;
    QObject::connect(socket, &QWebSocket::connected, socket, [opened]() mutable { opened.complete(QString()); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                     [opened, socket](QAbstractSocket::SocketError) mutable { opened.complete(socket->errorString()); });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [opened, socket]() mutable {
        opened.complete(socket->closeReason().isEmpty() ? u"the connection was closed."_s : socket->closeReason());
    });
    socket->open(QUrl(url));
    QCoro::Task<QString> openWait = opened.future();
    const QString openError = co_await openWait;
    // These open-only handlers are removed before the session handlers below are connected, so
    // they cannot act again after the open.
    QObject::disconnect(socket, nullptr, socket, nullptr);
    if (session != _session || !openError.isEmpty()) {
        // After a cancelled or failed open the socket is aborted and deleted later by the event
        // loop; only a failure is reported.
        socket->abort();
        socket->deleteLater();
        if (session != _session) co_return std::nullopt;
        const QString message = fail(openError);
        co_await disconnect();
        co_return message;
    }

    _socket = socket;
    setConnected(true);
    kit::detach(AnalyticsService::logEvent(
        u"live_audio_session_start"_s,
        QVariantMap{{u"model"_s, QString::fromLatin1(kModel)}, {u"intent"_s, intent.value_or(QString())}}));
    // Each handler checks socket == _socket, so events from a socket that disconnect has dropped
    // are ignored.
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, socket](const QString& text) {
                         if (socket == _socket) handleFrame(text.toUtf8());
                     });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& bytes) {
        if (socket == _socket) handleFrame(bytes);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        if (socket != _socket) return;
        qCDebug(lcLive).noquote() << u"GeminiLiveService WebSocket Error: "_s + redacted(socket->errorString());
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != _socket) return;
        qCDebug(lcLive).noquote() << "GeminiLiveService WebSocket Closed";
        const QString reason = socket->closeReason().isEmpty() ? u"the connection was closed."_s : socket->closeReason();
        // A close during the set-up wait settles that wait instead of disconnecting here; connect
        // then reports the reason and disconnects itself.
        if (_setupAnswer) {
            _setupAnswer->complete(reason);  // the open reports it
            return;
        }
        kit::detach(disconnect());
    });

    // The service must acknowledge the set-up before any audio goes out.
    _setupAnswer.emplace();
    // The set-up wait runs on a copy of the completer, so disconnect can complete and reset
    // _setupAnswer while connect is still waiting.
    kit::Completer<QString> setupAnswer = *_setupAnswer;
    kit::Timer setupBound;
    // Bounds the set-up wait to kSetupBoundMs; the timer is stopped once the wait ends, whichever
    // way it ended.
    setupBound.start(kSetupBoundMs, [setupAnswer]() mutable {
        setupAnswer.complete(u"the service did not answer the set-up."_s);
    });
    const QString instructionText = instructionFor(intent, instruction);
    socket->sendTextMessage(QString::fromUtf8(setupFrame(instructionText)));
    QCoro::Task<QString> setupWait = setupAnswer.future();
    const QString setupError = co_await setupWait;
    setupBound.stop();
    if (session != _session) co_return std::nullopt;
    _setupAnswer.reset();
    if (!setupError.isEmpty()) {
        const QString message = fail(setupError);
        co_await disconnect();
        co_return message;
    }
    _setUp = true;

    // The microphone: without one the session ends (it would stay open and silent).
    QCoro::Task<bool> ask = AppPermissionService::requestMicrophone();
    // The request's own result is not used; the state query below decides whether the session goes
    // on.
    co_await ask;
    if (session != _session) co_return std::nullopt;
    QString state;
    // A failed state query counts as no device.
    try {
        QCoro::Task<QString> stateTask = plugins::microphone::Microphone::permissionState();
        state = co_await stateTask;
    } catch (...) {
        state = u"no-device"_s;
    }
    if (session != _session) co_return std::nullopt;
    if (state != u"granted") {
        qCDebug(lcLive).noquote() << "GeminiLiveService: Microphone permission denied";
        co_await disconnect();
        co_return microphoneMessage(state);
    }
    // Both callbacks capture the session number, so a microphone stream that outlives its session
    // does nothing.
    _microphone = plugins::microphone::Microphone::listen(
        [this, session](const QByteArray& pcm) {
            if (session == _session) onMicrophoneChunk(pcm);
        },
        [this, session](const QString& code, const QString&) {
            if (session != _session) return;
            qCDebug(lcLive).noquote() << u"GeminiLiveService: microphone error: "_s + code;
            endWithError(microphoneMessage(code));
        });
    // _connecting clears only here or in disconnect, so a second connect during any of the waits
    // above is refused.
    _connecting = false;
    co_return std::nullopt;
}

// onError hears the message before the session is torn down.
void GeminiLiveService::endWithError(const QString& message) {
    if (auto cb = onError) cb(message);
    kit::detach(disconnect());
}

QCoro::Task<> GeminiLiveService::disconnect() {
    // Bumping the session first makes every pending await in connect and every captured callback
    // see its session as ended.
    ++_session;
    _connecting = false;
    _setUp = false;
    // Completing with "cancelled" wakes a connect waiting on the set-up; it sees the new session
    // number and returns quietly.
    if (_setupAnswer) {
        _setupAnswer->complete(u"cancelled"_s);
        _setupAnswer.reset();
    }
    setConnected(false);
    setTalking(false);
    _hangover = 0;
    _lastVoiceMs.reset();
    kit::detach(AnalyticsService::logEvent(u"live_audio_session_stop"_s));
    _microphone.cancel();
    _microphone = {};
    if (QWebSocket* socket = _socket) {
        _socket = nullptr;
        // Removing the socket's connections to this before close keeps its disconnected signal
        // from starting another disconnect.
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->close();
        socket->deleteLater();
    }
    clearPlayback();
    co_return;
}

// Also drops the player subscription and every callback, so nothing outside the service is called
// after release.
void GeminiLiveService::releaseClient() {
    kit::detach(disconnect());
    _playerEvents.cancel();
    _playerEvents = {};
    onConnectionChanged = nullptr;
    onTalkingChanged = nullptr;
    onTranscript = nullptr;
    onError = nullptr;
}

// ---- Microphone ------------------------------------------------------------------------------------------

std::optional<QByteArray> GeminiLiveService::gate(const QByteArray& chunk) {
    // Nothing is sent before the set-up has been acknowledged.
    if (!_socket || !_setUp) return std::nullopt;
    // While an answer is playing or the service is talking, the speaking threshold applies instead
    // of the quiet one.
    const double threshold = (_playing || _talking) ? kSpeakingThreshold : kQuietThreshold;
    if (rms(chunk) >= threshold) {
        _hangover = kHangoverChunks;
        _lastVoiceMs = kit::clock().nowMs();
        return chunk;
    }
    // After a loud chunk, up to kHangoverChunks quiet chunks still pass unchanged; later quiet
    // chunks become zeros of the same length, so the stream keeps flowing without sending the
    // noise.
    if (_hangover > 0) {
        --_hangover;
        return chunk;
    }
    return QByteArray(chunk.size(), '\0');
}

void GeminiLiveService::onMicrophoneChunk(const QByteArray& chunk) {
    const std::optional<QByteArray> out = gate(chunk);
    if (out && _socket && _socket->state() == QAbstractSocket::ConnectedState)
        _socket->sendTextMessage(QString::fromLatin1(audioFrame(*out)));
}

// ---- Answers ------------------------------------------------------------------------------------------------

void GeminiLiveService::handleFrame(const QByteArray& frame) {
    // A frame that is not valid JSON is logged and dropped.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcLive).noquote() << u"GeminiLiveService: Error parsing WebSocket message: "_s + error.errorString();
        return;
    }
    const QJsonObject root = doc.object();
    // The set-up acknowledgement only wakes a waiting connect; it carries no content.
    if (root.contains(u"setupComplete"_s)) {
        if (_setupAnswer) _setupAnswer->complete(QString());
        return;
    }
    const QJsonValue contentValue = root.value(u"serverContent"_s);
    if (!contentValue.isObject()) return;
    const QJsonObject content = contentValue.toObject();
    for (const QJsonValue& partValue : content.value(u"modelTurn"_s).toObject().value(u"parts"_s).toArray()) {
        const QJsonObject part = partValue.toObject();
        const QJsonObject data = part.value(u"inlineData"_s).toObject();
        const QString base64 = data.value(u"data"_s).toString();
        // Only parts whose mime type mentions audio and that carry data are queued; their byte
        // count feeds the batch threshold.
        if (data.value(u"mimeType"_s).toString().contains(u"audio"_s) && !base64.isEmpty()) {
            const QByteArray pcm = QByteArray::fromBase64(base64.toLatin1());
            _queue.append(pcm);
            _buffered += pcm.size();
            // Playback starts once kBatchBytes are buffered, or at once if the turn has already
            // been marked complete; otherwise parts gather into one clip.
            if (!_playing && (_buffered >= kBatchBytes || _turnComplete)) startBatch();
        }
        const QString text = part.value(u"text"_s).toString();
        if (!text.isEmpty())
            if (auto cb = onTranscript) cb(text);
    }
    // A completed turn flushes whatever is queued, even below kBatchBytes.
    if (content.value(u"turnComplete"_s).toBool()) {
        _turnComplete = true;
        if (!_playing && !_queue.isEmpty()) startBatch();
    }
    if (content.value(u"interrupted"_s).toBool()) {
        // An interruption clears playback only if the user's voice passed the gate within
        // kBargeInWindowMs; otherwise it is logged and the answer keeps playing.
        if (_lastVoiceMs && kit::clock().nowMs() - *_lastVoiceMs < kBargeInWindowMs)
            clearPlayback();
        else
            qCDebug(lcLive).noquote() << "GeminiLiveService: Suppressed false-positive interruption from background noise";
    }
}

void GeminiLiveService::listenToPlayer() {
    // Subscribes at most once, and not at all without a host messenger; startBatch calls it for
    // each batch, so a failed first try is retried.
    if (_playerEvents.isActive() || !engine::appMessenger()) return;
    _playerEvents = _player.listen(
        [this](const QString& state) {
            // The completion event carries no batch number, so it ends whichever batch is current.
            if (state == u"completed" && _playing) endBatch(_batch);
        },
        [this](const QString& code, const QString& message) {
            qCDebug(lcLive).noquote() << u"GeminiLiveService: Audio playback error: "_s + code + u" "_s + message;
            if (_playing) endBatch(_batch);
        });
}

void GeminiLiveService::startBatch() {
    if (_playing) return;
    if (_queue.isEmpty()) {
        setTalking(false);
        return;
    }
    _playing = true;
    setTalking(true);
    QByteArray joined;
    joined.reserve(_buffered);
    for (const QByteArray& block : std::as_const(_queue)) joined += block;
    _queue.clear();
    _buffered = 0;
    // Clearing _turnComplete makes the next turn's parts wait for a full batch again.
    _turnComplete = false;
    const quint64 batch = ++_batch;
    // At 48 bytes per millisecond (24000 two-byte samples per second) plus 25 ms. Example: 96000
    // bytes give 2000 + 25 = 2025 ms.
    const qint64 estimateMs = qRound64(double(joined.size()) / 48.0) + 25;
    listenToPlayer();
    // A clip that never starts (no output device, a player that does not answer) ends the batch too.
    _batchTimer.start(kPlayStartBoundMs, [this, batch] {
        qCDebug(lcLive).noquote() << "GeminiLiveService: Audio playback error: playing did not start";
        endBatch(batch);
    });
    kit::detach(playClip(batch, wavClip(joined), estimateMs));
}

// The clip is taken by value because the coroutine keeps using it after suspending.
QCoro::Task<> GeminiLiveService::playClip(quint64 batch, QByteArray wav, qint64 estimateMs) {
    try {
        QCoro::Task<> play = _player.playBytes(wav);
        co_await play;
    } catch (...) {
        qCDebug(lcLive).noquote() << u"GeminiLiveService: Audio playback error: "_s + kit::Error::current().text();
        endBatch(batch);
        co_return;
    }
    // A batch that was ended or cleared while playBytes was awaited gets no timer.
    if (batch != _batch || !_playing) co_return;
    // Playing: the completion event ends it, or the clip's estimated length when no event comes.
    _batchTimer.start(estimateMs, [this, batch] { endBatch(batch); });
}

// Stale batch numbers, from a timer or a late playClip, are ignored. Audio queued during playback
// starts the next batch at once.
void GeminiLiveService::endBatch(quint64 batch) {
    if (batch != _batch || !_playing) return;
    _batchTimer.stop();
    _playing = false;
    if (!_queue.isEmpty())
        startBatch();
    else
        setTalking(false);
}

void GeminiLiveService::clearPlayback() {
    // Bumping _batch turns pending timers and playClip continuations of the old batch into no-ops;
    // the player is told to stop only when something was playing and a host messenger exists.
    const bool wasPlaying = _playing;
    _queue.clear();
    _buffered = 0;
    _turnComplete = false;
    _playing = false;
    ++_batch;
    _batchTimer.stop();
    setTalking(false);
    if (wasPlaying && engine::appMessenger()) {
        kit::detach(_player.stop(), [](const kit::Error&) {});
    }
}
