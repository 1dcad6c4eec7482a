/*
 * Hands out registrars that share the registry's messenger and view, and records each requested
 * plugin name in order.
 */
#include "engine/plugin_registry.h"

#include <QDebug>

namespace engine {

PluginRegistrar::PluginRegistrar(QString pluginName, BinaryMessenger* messenger, QWidget* view, QObject* parent)
    : QObject(parent), _pluginName(std::move(pluginName)), _messenger(messenger), _view(view) {
    setObjectName(_pluginName);
}

BasicPluginRegistry::BasicPluginRegistry(BinaryMessenger* messenger, QWidget* view, QObject* parent)
    : QObject(parent), _messenger(messenger), _view(view) {}

PluginRegistrar* BasicPluginRegistry::registrarForPlugin(const QString& pluginName) {
    // A repeated name only warns: it is appended again and gets a fresh registrar, which the
    // registry owns like the others.
    if (_order.contains(pluginName)) qWarning().noquote() << "Plugin registered twice:" << pluginName;
    _order.append(pluginName);
    return new PluginRegistrar(pluginName, _messenger, _view, this);
}

}  // namespace engine
