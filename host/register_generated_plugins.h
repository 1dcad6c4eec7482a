#pragma once

#include <QStringList>

namespace engine {
class PluginRegistry;
}

// Registers every platform-service bridge, each once, in the fixed order.
void RegisterGeneratedPlugins(engine::PluginRegistry* registry);
// The same, with the bridge modules looked for in `moduleDirs` (tests).
void RegisterGeneratedPlugins(engine::PluginRegistry* registry, const QStringList& moduleDirs);
