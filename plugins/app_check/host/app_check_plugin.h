// Host side of the app attestation service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::app_check {

class AppCheckPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::app_check
