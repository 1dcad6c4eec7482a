// Host side of the cloud storage of files service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::storage {

class StoragePlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::storage
