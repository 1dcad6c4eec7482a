// A running source of 16 kHz mono 16-bit PCM: the microphone, or a scripted feed in tests. Other host
// bridges (speech recognition) read the microphone through this, on the host side.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace plugins::microphone {

class PcmSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts delivering chunks; answers an error code ("no-device", "denied") when it cannot.
    virtual std::optional<QString> start() = 0;
    // Stops and releases the device; no signal follows.
    virtual void stop() = 0;

Q_SIGNALS:
    void chunk(const QByteArray& pcm);
    // The source ended without being asked to ("device-lost", or "denied" when the device refused
    // before the first chunk).
    void failed(const QString& code);
};

}  // namespace plugins::microphone
