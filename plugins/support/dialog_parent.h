// The window a bridge's dialogs belong to.
#pragma once

class QWidget;

namespace engine {
class PluginRegistrar;
}

namespace plugins::support {

// The window that hosts the application's view, else the active window, else none (a dialog of
// its own then).
QWidget* dialogParent(const engine::PluginRegistrar* registrar);

}  // namespace plugins::support
