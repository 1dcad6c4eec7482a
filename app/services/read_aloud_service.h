// Reads an assistant message aloud: plays the audio the backend stored for the message (its
// `audioUrls` entry for the locale, while the signature holds) or asks "generateAudio" for a fresh one.
// One reading in the whole program; the bubbles observe `changed` to show the ring, pause and play.
// Playback belongs to the service, so it goes on while the user moves between screens.
#pragma once

#include "engine/event_channel.h"
#include "plugins/audio_player/client/audio_player_client.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ReadAloudService : public QObject {
    Q_OBJECT
public:
    static ReadAloudService& instance();

    const std::optional<QString>& currentChatId() const { return _currentChatId; }
    bool isGenerating() const { return _isGenerating; }
    bool isPaused() const { return _isPaused; }
    bool isPlaying() const { return _currentChatId && !_isPaused && (_isGenerating || _playerPlaying); }

    // The bubble's read-aloud action: pauses the playing message, resumes the paused one, or starts
    // a reading afresh (cached audio, else generated).
    QCoro::Task<> handleReadAloud(std::optional<QMap<QString, QString>> audioUrls, QString chatId, QString locale,
                                  std::function<void()> onGenerationError, std::function<void()> onPlaybackError,
                                  QString text, QString threadId);
    QCoro::Task<> pause();
    QCoro::Task<> resume();
    QCoro::Task<> stop();
    void startGenerating(const QString& chatId);

    // Whether a signed address counts as expired at nowMs (milliseconds since 1970), 300 s early.
    static bool isSignedUrlExpired(const QString& url, qint64 nowMs);
    static bool isSignedUrlExpired(const QString& url);

    // Ends the subscription to the player's events (before the application's messenger goes away).
    void releaseClient();

Q_SIGNALS:
    void changed();

private:
    ReadAloudService();
    void listenToPlayer();
    void onPlayerState(const QString& state);

    plugins::audio_player::AudioPlayer _player{QStringLiteral("read_aloud")};
    engine::EventSubscription _events;
    std::optional<QString> _currentChatId;
    bool _isGenerating = false;
    bool _isPaused = false;
    bool _playerPlaying = false;
    // Every fresh start and every stop makes a new request; only the newest one's results count.
    quint64 _request = 0;
};
