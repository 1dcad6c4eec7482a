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
    // On a server: the live-voice endpoint is `live`, shared by every connection; a signed-in
    // connection is given a key of its own, which ends with the connection.
    static void registerWithRegistrar(engine::PluginRegistrar* registrar, backend::live::LiveServer* live);

    // What a live-voice endpoint runs by default: the process's speech decoder for the offline loop,
    // and the hosted service, relayed with the settings' key, when they hold one.
    static backend::live::LiveServer::MakeRecognizer defaultRecognizer();
    static std::function<QUrl()> defaultUpstream();
};

}  // namespace plugins::firebase_core
