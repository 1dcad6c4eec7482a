#pragma once

#include <QStringList>

namespace engine {
class PluginRegistry;
}

// The registrar (and object name) of the connection to a server, when the settings name one.
inline constexpr const char* kServerLinkName = "ServerLink";

// Registers every platform-service bridge, each once, in the fixed order. When the deployment settings
// name a server, the bridges of the backend services are that server's, reached through a
// server::RemoteLink registered under kServerLinkName.
void RegisterGeneratedPlugins(engine::PluginRegistry* registry);
// The same, with the bridge modules looked for in `moduleDirs` (tests).
void RegisterGeneratedPlugins(engine::PluginRegistry* registry, const QStringList& moduleDirs);
