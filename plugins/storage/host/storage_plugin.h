// Host side of the cloud storage of files service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::storage {

class StoragePlugin {
public:
    // Whose files "putFile" may name: this computer's (the program's own backend), or none (a
    // server's connection, whose program sends the bytes instead).
    enum class Files { Local, NotTrusted };
    static void registerWithRegistrar(engine::PluginRegistrar* registrar, Files files = Files::Local);
};

}  // namespace plugins::storage
