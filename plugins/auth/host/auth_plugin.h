// Host side of the authentication service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::auth {

class AuthPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::auth
