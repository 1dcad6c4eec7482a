// Host side of the backend functions, one of them streamed service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::cloud_functions {

class CloudFunctionsPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::cloud_functions
