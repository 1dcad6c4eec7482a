#include "plugins/microphone/host/microphone_capture.h"

#include "plugins/microphone/protocol.h"

#include <QAudioSource>
#include <QLoggingCategory>
#include <QMediaDevices>

using namespace Qt::StringLiterals;

namespace plugins::microphone {

namespace {
Q_LOGGING_CATEGORY(lcMicrophone, "vornix.microphone")

QAudioFormat wantedFormat() {
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// What to record in: the wanted format when the device takes it, else the device's own.
QAudioFormat captureFormat(const QAudioDevice& device) {
    const QAudioFormat wanted = wantedFormat();
    if (device.isFormatSupported(wanted)) return wanted;
    return device.preferredFormat();
}
}  // namespace

MicrophoneCapture::MicrophoneCapture(QObject* parent) : PcmSource(parent) {}

MicrophoneCapture::~MicrophoneCapture() { stop(); }

QString MicrophoneCapture::permissionState() {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return QString::fromLatin1(kNoDevice);
    const QAudioFormat format = captureFormat(device);
    if (!PcmConverter::canConvert(format)) return QString::fromLatin1(kDenied);
    QAudioSource probe(device, format);
    QIODevice* io = probe.start();
    const bool opened = io && probe.error() == QAudio::NoError;
    probe.stop();
    return QString::fromLatin1(opened ? kGranted : kDenied);
}

std::optional<QString> MicrophoneCapture::start() {
    stop();
    _device = QMediaDevices::defaultAudioInput();
    if (_device.isNull()) return QString::fromLatin1(kNoDevice);
    const QAudioFormat format = captureFormat(_device);
    if (!PcmConverter::canConvert(format)) return QString::fromLatin1(kDenied);
    _converter = std::make_unique<PcmConverter>(format, kSampleRate);
    // No parent: Qt 6.4 gives the input's sound-system side the parent given here, and that side runs
    // the event loop in its destructor, where this capture's own deferred deletion may come and delete
    // it a second time (a crash). The input goes with stop(), whoever goes first.
    _source = new QAudioSource(_device, format);
    _source->setBufferSize(format.bytesForDuration(200'000));
    _io = _source->start();
    if (!_io || _source->error() != QAudio::NoError) {
        qCDebug(lcMicrophone).noquote() << "Microphone: the input did not open:" << _source->error();
        stop();
        return QString::fromLatin1(kDenied);
    }
    _delivered = false;
    connect(_io, &QIODevice::readyRead, this, &MicrophoneCapture::readAvailable);
    connect(_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && _source && _source->error() != QAudio::NoError)
            fail(QString::fromLatin1(_delivered ? kDeviceLost : kDenied));
    });
    // A device unplugged while recording may leave the stream quietly stalled: watch the device list.
    _devices = new QMediaDevices(this);
    connect(_devices, &QMediaDevices::audioInputsChanged, this, [this] {
        for (const QAudioDevice& d : QMediaDevices::audioInputs())
            if (d.id() == _device.id()) return;
        fail(QString::fromLatin1(kDeviceLost));
    });
    qCDebug(lcMicrophone).noquote() << "Microphone: recording from" << _device.description() << "at"
                                    << format.sampleRate() << "Hz," << format.channelCount() << "channel(s)";
    return std::nullopt;
}

void MicrophoneCapture::readAvailable() {
    if (!_io || !_converter) return;
    const QByteArray raw = _io->readAll();
    if (raw.isEmpty()) return;
    const QByteArray pcm = _converter->convert(raw);
    if (pcm.isEmpty()) return;
    _delivered = true;
    Q_EMIT chunk(pcm);
}

void MicrophoneCapture::fail(const QString& code) {
    if (!_source) return;
    qCDebug(lcMicrophone).noquote() << "Microphone: recording ended:" << code;
    stop();
    Q_EMIT failed(code);
}

void MicrophoneCapture::stop() {
    if (_devices) {
        _devices->disconnect(this);
        _devices->deleteLater();
        _devices = nullptr;
    }
    if (_source) {
        _source->disconnect(this);
        if (_io) _io->disconnect(this);
        _source->stop();
        _source->deleteLater();
        _source = nullptr;
    }
    _io = nullptr;
    _converter.reset();
}

}  // namespace plugins::microphone
