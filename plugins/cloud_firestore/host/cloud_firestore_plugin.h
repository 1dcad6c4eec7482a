// Host side of the the document database service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::cloud_firestore {

class CloudFirestorePlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::cloud_firestore
