// A spoken conversation with the assistant in real time over a WebSocket session: the microphone goes
// out as 16 kHz PCM (through a voice gate), the spoken answers come back as 24 kHz PCM and are played in
// batches, and the user interrupts the assistant by speaking. The session's address comes from the
// set-up bridge and carries its own access; it is never logged or shown. One instance per process.
//
// `connect` answers whether the session opened: it waits for the socket, the service's set-up
// acknowledgement and the microphone, and a `disconnect` meanwhile cancels it (what it opened is closed
// and nothing of it reaches the caller). A session the service ends by itself (the microphone lost,
// the socket closed) calls `onError` with the text to show, then `onConnectionChanged`(false).
#pragma once

#include "engine/event_channel.h"
#include "kit/async/clock.h"
#include "kit/async/completer.h"
#include "plugins/audio_player/client/audio_player_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWebSocket;

class GeminiLiveService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kModel = "gemini-3.1-flash-live-preview";
    static constexpr double kQuietThreshold = 650.0;
    static constexpr double kSpeakingThreshold = 2000.0;
    static constexpr int kHangoverChunks = 12;
    static constexpr qsizetype kBatchBytes = 12000;
    static constexpr qint64 kBargeInWindowMs = 800;
    // How long a clip may take to start playing, and the session to be set up, before they count as failed.
    static constexpr qint64 kPlayStartBoundMs = 2000;
    static constexpr qint64 kSetupBoundMs = 20000;

    static GeminiLiveService& instance();

    // The result of connect: nothing when the session opened (or was already open, or was cancelled by
    // disconnect), else the text to show the user.
    using ConnectFailure = std::optional<QString>;
    QCoro::Task<ConnectFailure> connect(std::optional<QString> intent, QString instruction);
    QCoro::Task<> disconnect();
    // Ends the session and the player's events, and forgets the callbacks (before the application's
    // messenger goes away).
    void releaseClient();

    bool isConnected() const { return _connected; }
    bool isTalking() const { return _talking; }
    bool isConnecting() const { return _connecting; }

    std::function<void(bool)> onConnectionChanged;
    std::function<void(bool)> onTalkingChanged;
    std::function<void(const QString&)> onTranscript;
    std::function<void(const QString&)> onError;

    // Where the session's address comes from (the set-up bridge; a test may put a scripted peer).
    std::function<QCoro::Task<QString>()> endpointSource;

    // The pieces of the protocol.
    static double rms(const QByteArray& pcm);
    static QString modelPath(const QString& model);
    static QString instructionFor(const std::optional<QString>& intent, const QString& instruction);
    static QByteArray setupFrame(const QString& instruction);
    static QByteArray audioFrame(const QByteArray& pcm);
    static QByteArray wavClip(const QByteArray& pcm);
    // The voice gate for one microphone chunk: what to send (the chunk, or as many zero bytes), or
    // nothing before the session is set up.
    std::optional<QByteArray> gate(const QByteArray& chunk);
    // One frame from the service (text, or UTF-8 bytes of JSON).
    void handleFrame(const QByteArray& frame);

private:
    GeminiLiveService();
    void setConnected(bool value);
    void setTalking(bool value);
    void onMicrophoneChunk(const QByteArray& chunk);
    void endWithError(const QString& message);
    void startBatch();
    QCoro::Task<> playClip(quint64 batch, QByteArray wav, qint64 estimateMs);
    void endBatch(quint64 batch);
    void clearPlayback();
    void listenToPlayer();
    QString redacted(QString text) const;

    bool _connected = false;
    bool _connecting = false;
    bool _talking = false;
    bool _setUp = false;
    quint64 _session = 0;  // every connect and disconnect makes a new one; a stale connect gives up
    QPointer<QWebSocket> _socket;
    QString _endpoint;     // secret: only used to redact texts
    std::optional<kit::Completer<QString>> _setupAnswer;
    engine::EventSubscription _microphone;
    plugins::audio_player::AudioPlayer _player{QStringLiteral("live_voice")};
    engine::EventSubscription _playerEvents;
    QList<QByteArray> _queue;
    qsizetype _buffered = 0;
    bool _turnComplete = false;
    bool _playing = false;
    quint64 _batch = 0;
    kit::Timer _batchTimer;
    int _hangover = 0;
    std::optional<qint64> _lastVoiceMs;
};
