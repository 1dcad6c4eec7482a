// Host side of the presence entries with on-disconnect writes service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::realtime_database {

class RealtimeDatabasePlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    // How long after registration (the program's start) the database is opened if nothing has yet.
    static constexpr int kOpenAfterStartMs = 1000;
};

}  // namespace plugins::realtime_database
