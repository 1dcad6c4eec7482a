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
    // process's speech decoder) and where sessions are relayed (by default: the hosted service when
    // the deployment settings hold a live-voice or Gemini key; none gives the offline loop).
    static void registerWithRegistrar(engine::PluginRegistrar* registrar,
                                      backend::live::LiveServer::MakeRecognizer makeRecognizer,
                                      std::function<QUrl()> upstream = {});
};

}  // namespace plugins::firebase_core
