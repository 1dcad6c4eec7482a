#include "plugins/audio_player/host/audio_output.h"

#include "plugins/audio_player/protocol.h"

#include <QAudioSink>
#include <QMediaDevices>

namespace plugins::audio_player {

namespace {
constexpr int kTickMs = 10;
}  // namespace

SystemAudioOutput::SystemAudioOutput(QObject* parent) : AudioOutput(parent) {
    _tick.setInterval(kTickMs);
    connect(&_tick, &QTimer::timeout, this, &SystemAudioOutput::feed);
}

SystemAudioOutput::~SystemAudioOutput() { release(); }

std::optional<QString> SystemAudioOutput::start(const QAudioFormat& format, const QByteArray& pcm) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        release();
        return QString::fromLatin1(kNoOutput);
    }
    auto* open = qobject_cast<QAudioSink*>(_sink);
    if (open && (_format != format || open->state() == QAudio::StoppedState)) {
        release();
        open = nullptr;
    }
    if (!open) {
        // No parent: Qt 6.4 gives the output's sound-system side the parent given to the sink, and
        // that side runs the event loop in its destructor, where this output's own deferred deletion
        // may come and delete it a second time (a crash). The sink goes with release().
        auto* sink = new QAudioSink(device, format);
        sink->setBufferSize(format.bytesForDuration(qint64(kBufferMs) * 1000));
        _sink = sink;
        _format = format;
        connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
            if (_sink != sink || state != QAudio::StoppedState || sink->error() == QAudio::NoError) return;
            const bool playing = _clip;
            release();
            if (playing) Q_EMIT failed(QString::fromLatin1(kPlaybackFailed));
        });
        _device = sink->start();
        if (!_device || sink->error() != QAudio::NoError) {
            release();
            return QString::fromLatin1(kPlaybackFailed);
        }
        open = sink;
    }
    // A clip shorter than the stream's buffer is padded with silence up to it: the sound server starts
    // (or restarts after running dry) only once that much is there.
    _pending = pcm;
    const qsizetype least = qsizetype(open->bufferSize());
    if (_pending.size() < least) _pending.append(QByteArray(least - _pending.size(), '\0'));
    _written = 0;
    _clip = true;
    _paused = false;
    _idleTicks = 0;
    if (open->state() == QAudio::SuspendedState) open->resume();
    feed();
    _tick.start();
    return std::nullopt;
}

void SystemAudioOutput::feed() {
    auto* sink = qobject_cast<QAudioSink*>(_sink);
    if (!sink || !_device || _paused) return;
    if (_written < _pending.size()) {
        const int frame = qMax(1, _format.bytesPerFrame());
        qsizetype n = qMin<qsizetype>(sink->bytesFree(), _pending.size() - _written);
        n -= n % frame;
        if (n > 0) {
            const qint64 done = _device->write(_pending.constData() + _written, n);
            if (done > 0) _written += done;
        }
        return;
    }
    if (_clip) {
        // Everything written: the clip has played once the stream holds none of it any more.
        if (sink->bytesFree() < sink->bufferSize()) return;
        _clip = false;
        _pending.clear();
        _written = 0;
        Q_EMIT finished();  // may start the next clip
        return;
    }
    if (++_idleTicks * kTickMs >= kKeepOpenMs) release();
}

void SystemAudioOutput::pause() {
    if (auto* sink = qobject_cast<QAudioSink*>(_sink); sink && _clip) {
        _paused = true;
        sink->suspend();
    }
}

void SystemAudioOutput::resume() {
    if (auto* sink = qobject_cast<QAudioSink*>(_sink); sink && _paused) {
        _paused = false;
        sink->resume();
    }
}

void SystemAudioOutput::stop() { release(); }

void SystemAudioOutput::release() {
    _tick.stop();
    _pending.clear();
    _written = 0;
    _clip = false;
    _paused = false;
    _idleTicks = 0;
    _device = nullptr;  // the sink's own
    if (auto* sink = qobject_cast<QAudioSink*>(_sink)) {
        _sink = nullptr;
        sink->disconnect(this);
        sink->stop();
        sink->deleteLater();
    }
}

}  // namespace plugins::audio_player
