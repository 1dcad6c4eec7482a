// Application side of the audio playback of buffers and URLs service.
#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QCoroTask>

#include <functional>

namespace plugins::audio_player {

// The channel the application calls the host on.
engine::MethodChannel channel();

// One named player of the host (made on first use). Plays PCM WAV clips from memory or from an
// http(s) address; each play call returns once playing has started and fails when it cannot start
// (PlatformException with "no-output", "load-failed", "invalid-argument", ...).
class AudioPlayer {
public:
    explicit AudioPlayer(QString id) : _id(std::move(id)) {}

    QCoro::Task<> playBytes(QByteArray wav) const;
    QCoro::Task<> playUrl(QString url) const;
    QCoro::Task<> pause() const;
    QCoro::Task<> resume() const;
    QCoro::Task<> stop() const;

    // The player's events: state texts ("playing", "paused", "stopped", "completed") and failures while
    // playing (code, message).
    [[nodiscard]] engine::EventSubscription listen(std::function<void(const QString& state)> onState,
                                                   std::function<void(const QString& code, const QString& message)> onError) const;

private:
    QCoro::Task<> call(const char* method, QVariantMap args) const;
    QString _id;
};

}  // namespace plugins::audio_player
