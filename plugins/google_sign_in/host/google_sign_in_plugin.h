// Host side of the Google sign-in service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::google_sign_in {

class GoogleSignInPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::google_sign_in
