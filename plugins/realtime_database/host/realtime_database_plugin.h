// Host side of the presence entries with on-disconnect writes service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::realtime_database {

class RealtimeDatabasePlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::realtime_database
