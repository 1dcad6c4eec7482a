// Host side of the push messages service.
#pragma once

namespace engine {
class PluginRegistrar;
}

namespace plugins::messaging {

class MessagingPlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
};

}  // namespace plugins::messaging
