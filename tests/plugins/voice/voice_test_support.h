// Scripted sound for the voice tests: a PcmSource the test feeds and can unplug, and speech made with
// espeak-ng at 16 kHz.
#pragma once

#include "backend/functions/speech_synthesizer.h"
#include "plugins/microphone/host/microphone_plugin.h"
#include "plugins/microphone/host/pcm_converter.h"
#include "plugins/microphone/host/pcm_source.h"
#include "plugins/microphone/protocol.h"

#include <QPointer>

namespace voice_test {

class ScriptedSource : public plugins::microphone::PcmSource {
public:
    // What start() answers: empty for a started recording, else the refusal.
    explicit ScriptedSource(std::optional<QString> refusal = std::nullopt, QObject* parent = nullptr)
        : PcmSource(parent), _refusal(std::move(refusal)) {}
    std::optional<QString> start() override {
        if (!_refusal) running = true;
        return _refusal;
    }
    void stop() override { running = false; }
    void feed(const QByteArray& pcm) {
        if (running) Q_EMIT chunk(pcm);
    }
    // Feeds in chunks of 100 ms (3,200 bytes), as a device would.
    void feedSpeech(const QByteArray& pcm) {
        for (qsizetype at = 0; at < pcm.size() && running; at += 3200) feed(pcm.mid(at, 3200));
    }
    void unplug() {
        running = false;
        Q_EMIT failed(QString::fromLatin1(plugins::microphone::kDeviceLost));
    }
    bool running = false;

private:
    std::optional<QString> _refusal;
};

// Devices whose sources the test can reach: the last one made, and the permission answer.
struct ScriptedDevices {
    QString state = QString::fromLatin1(plugins::microphone::kGranted);
    std::optional<QString> refusal;
    QPointer<ScriptedSource> last;
    int made = 0;

    plugins::microphone::MicrophonePlugin::Devices devices() {
        return {[this](QObject* parent) -> plugins::microphone::PcmSource* {
                    ++made;
                    auto* s = new ScriptedSource(refusal, parent);
                    last = s;
                    return s;
                },
                [this] { return state; }};
    }
};

// Spoken English as 16 kHz mono 16-bit PCM (espeak-ng speaks at 22,050 Hz).
inline QByteArray speech16k(const QString& text) {
    const QByteArray wav = backend::functions::SpeechSynthesizer::synthesizeNow(text, QStringLiteral("en"));
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    plugins::microphone::PcmConverter converter(format, 16000);
    // Half a second of silence after the words, as after a speaker who stops.
    return converter.convert(wav.mid(44)) + QByteArray(16000, '\0');
}

}  // namespace voice_test
