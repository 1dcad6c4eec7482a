// Host side of the usage analytics service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::analytics {

class AnalyticsPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::analytics
