// Host side of the a local SQL database service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::sql_database {

class SqlDatabasePlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::sql_database
