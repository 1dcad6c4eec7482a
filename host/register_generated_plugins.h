#pragma once

namespace engine {
class PluginRegistry;
}

// Registers every platform-service bridge, each once, in the fixed order.
void RegisterGeneratedPlugins(engine::PluginRegistry* registry);
