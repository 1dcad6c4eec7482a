// Host side of the device information service: QSysInfo.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::device_info {

class DeviceInfoPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::device_info
