// Host side of the microphone recording as 16-bit PCM service.
#pragma once

#include <QObject>

#include <functional>

namespace engine {
class PluginRegistrar;
}

namespace plugins::microphone {

class PcmSource;

class MicrophonePlugin {
public:
    // Makes the source of one recording (the default: the sound system's default input) and tells
    // whether recording is possible ("granted", "no-device", "denied").
    struct Devices {
        std::function<PcmSource*(QObject* parent)> makeSource;
        std::function<QString()> permissionState;
    };
    static Devices systemDevices();

    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    static void registerWithRegistrar(engine::PluginRegistrar* registrar, Devices devices);
};

}  // namespace plugins::microphone
