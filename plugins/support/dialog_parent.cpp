/*
 * Picks the parent widget for a plugin's dialogs: the top-level window of the registrar's view,
 * otherwise the active window.
 */
#include "plugins/support/dialog_parent.h"

#include "engine/plugin_registry.h"

#include <QApplication>
#include <QWidget>

namespace plugins::support {

QWidget* dialogParent(const engine::PluginRegistrar* registrar) {
    if (registrar && registrar->view()) return registrar->view()->window();
    return QApplication::activeWindow();
}

}  // namespace plugins::support
