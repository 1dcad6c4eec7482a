// Host side of the Apple sign-in service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::apple_sign_in {

class AppleSignInPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::apple_sign_in
