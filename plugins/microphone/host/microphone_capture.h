// The default input of the sound system as a PcmSource: recorded as the device offers and converted
// to 16 kHz mono 16-bit PCM.
#pragma once

#include "plugins/microphone/host/pcm_converter.h"
#include "plugins/microphone/host/pcm_source.h"

#include <QAudioDevice>
#include <QPointer>

#include <memory>

class QAudioSource;
class QIODevice;
class QMediaDevices;

namespace plugins::microphone {

class MicrophoneCapture : public PcmSource {
    Q_OBJECT
public:
    explicit MicrophoneCapture(QObject* parent = nullptr);
    ~MicrophoneCapture() override;

    // "granted", "no-device" or "denied": whether the default input exists and opens (opened and
    // closed again at once).
    static QString permissionState();

    std::optional<QString> start() override;
    void stop() override;

private:
    void readAvailable();
    void fail(const QString& code);

    QAudioDevice _device;
    QAudioSource* _source = nullptr;
    QPointer<QIODevice> _io;
    QMediaDevices* _devices = nullptr;
    std::unique_ptr<PcmConverter> _converter;
    bool _delivered = false;
};

}  // namespace plugins::microphone
