// Host side of the backend set-up and deployment options service.
#pragma once

#include "backend/live/live_server.h"

namespace engine {
class PluginRegistrar;
}

namespace plugins::firebase_core {

class FirebaseCorePlugin {
public:
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    // With the recogniser of the offline live-voice loop given (tests script it; by default the
    // process's speech decoder).
    static void registerWithRegistrar(engine::PluginRegistrar* registrar,
                                      backend::live::LiveServer::MakeRecognizer makeRecognizer);
};

}  // namespace plugins::firebase_core
