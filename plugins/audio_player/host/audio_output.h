// Where a player's decoded clip goes: the sound system's default output, or a scripted output in tests.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <optional>

namespace plugins::audio_player {

class AudioOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts playing PCM of this format; answers an error code ("no-output", "playback-failed").
    virtual std::optional<QString> start(const QAudioFormat& format, const QByteArray& pcm) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Stops; no signal follows.
    virtual void stop() = 0;

Q_SIGNALS:
    void finished();
    void failed(const QString& code);
};

// The default output through QAudioSink.
class SystemAudioOutput : public AudioOutput {
    Q_OBJECT
public:
    using AudioOutput::AudioOutput;
    ~SystemAudioOutput() override;
    std::optional<QString> start(const QAudioFormat& format, const QByteArray& pcm) override;
    void pause() override;
    void resume() override;
    void stop() override;

private:
    QObject* _sink = nullptr;     // QAudioSink
    QObject* _buffer = nullptr;   // QBuffer
};

}  // namespace plugins::audio_player
