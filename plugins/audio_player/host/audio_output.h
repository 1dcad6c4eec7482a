// Where a player's decoded clip goes: the sound system's default output, or a scripted output in tests.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QTimer>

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

// The default output through QAudioSink. One sound stream stays open from clip to clip (and a little
// while after the last one), and each clip is written into it: a new stream per clip would cost the
// sound server's start-up latency before every sentence, and closing a stream drops what it still
// holds. A clip has finished when the stream has taken all of it, not when the last bytes were handed
// over (which is a buffer's length early, and closing the stream then cut the clip's end).
class SystemAudioOutput : public AudioOutput {
    Q_OBJECT
public:
    // How much sound the stream holds ahead of what is heard.
    static constexpr int kBufferMs = 100;
    // How long an idle stream stays open for the next clip.
    static constexpr int kKeepOpenMs = 1500;

    explicit SystemAudioOutput(QObject* parent = nullptr);
    ~SystemAudioOutput() override;
    std::optional<QString> start(const QAudioFormat& format, const QByteArray& pcm) override;
    void pause() override;
    void resume() override;
    void stop() override;

private:
    void feed();
    void release();

    QObject* _sink = nullptr;      // QAudioSink
    QIODevice* _device = nullptr;  // the sink's stream, written to
    QAudioFormat _format;
    QByteArray _pending;           // the clip's bytes not yet written
    qsizetype _written = 0;
    bool _clip = false;            // a clip is playing: finished() is still to come
    bool _paused = false;
    int _idleTicks = 0;
    QTimer _tick;
};

}  // namespace plugins::audio_player
