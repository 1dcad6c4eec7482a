// Application side of the microphone recording as 16-bit PCM service.
#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QCoroTask>

#include <functional>

namespace plugins::microphone {

// The channel the application calls the host on.
engine::MethodChannel channel();

class Microphone {
public:
    // "granted", "no-device" or "denied".
    static QCoro::Task<QString> permissionState();
    // 16 kHz mono 16-bit chunks until the subscription ends; onError gets the code ("no-device",
    // "denied", "device-lost") and the host's message. One recording at a time.
    [[nodiscard]] static engine::EventSubscription listen(
        std::function<void(const QByteArray& pcm)> onChunk,
        std::function<void(const QString& code, const QString& message)> onError);
};

}  // namespace plugins::microphone
