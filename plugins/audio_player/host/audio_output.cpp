#include "plugins/audio_player/host/audio_output.h"

#include "plugins/audio_player/protocol.h"

#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

namespace plugins::audio_player {

SystemAudioOutput::~SystemAudioOutput() { stop(); }

std::optional<QString> SystemAudioOutput::start(const QAudioFormat& format, const QByteArray& pcm) {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return QString::fromLatin1(kNoOutput);
    // Neither has a parent: Qt 6.4 gives the output's sound-system side the parent given to the sink,
    // and that side runs the event loop in its destructor, where this output's own deferred deletion
    // may come and delete it a second time (a crash). Both go with stop(), whoever goes first.
    auto* buffer = new QBuffer;
    buffer->setData(pcm);
    buffer->open(QIODevice::ReadOnly);
    auto* sink = new QAudioSink(device, format);
    _sink = sink;
    _buffer = buffer;
    connect(sink, &QAudioSink::stateChanged, this, [this, sink, buffer](QAudio::State state) {
        if (_sink != sink) return;
        if (state == QAudio::IdleState && buffer->atEnd()) {
            stop();
            Q_EMIT finished();
        } else if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) {
            stop();
            Q_EMIT failed(QString::fromLatin1(kPlaybackFailed));
        }
    });
    sink->start(buffer);
    if (sink->error() != QAudio::NoError) {
        stop();
        return QString::fromLatin1(kPlaybackFailed);
    }
    return std::nullopt;
}

void SystemAudioOutput::pause() {
    if (auto* sink = qobject_cast<QAudioSink*>(_sink)) sink->suspend();
}

void SystemAudioOutput::resume() {
    if (auto* sink = qobject_cast<QAudioSink*>(_sink)) sink->resume();
}

void SystemAudioOutput::stop() {
    if (auto* sink = qobject_cast<QAudioSink*>(_sink)) {
        _sink = nullptr;
        sink->disconnect(this);
        sink->stop();
        sink->deleteLater();
    }
    if (_buffer) {
        _buffer->deleteLater();
        _buffer = nullptr;
    }
}

}  // namespace plugins::audio_player
