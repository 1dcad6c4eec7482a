// Bridges register through a registrar that the registry hands out by the bridge's fixed name.
#pragma once

#include "engine/binary_messenger.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace engine {

// What a bridge gets at registration: the messenger to answer on and the hosted view. Objects a bridge
// keeps for the life of the process are parented to its registrar.
class PluginRegistrar : public QObject {
    Q_OBJECT
public:
    PluginRegistrar(QString pluginName, BinaryMessenger* messenger, QWidget* view, QObject* parent = nullptr);
    const QString& pluginName() const { return _pluginName; }
    BinaryMessenger* messenger() const { return _messenger; }
    // Where the bridge shares pictures with the application in place (none without an engine).
    std::shared_ptr<TextureRegistry> textures() const { return _messenger ? _messenger->textures() : nullptr; }
    QWidget* view() const { return _view; }

private:
    QString _pluginName;
    BinaryMessenger* _messenger;
    QWidget* _view;
};

class PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    virtual PluginRegistrar* registrarForPlugin(const QString& pluginName) = 0;
};

// A registry over one messenger that remembers the order in which registrars were asked for.
class BasicPluginRegistry : public QObject, public PluginRegistry {
    Q_OBJECT
public:
    BasicPluginRegistry(BinaryMessenger* messenger, QWidget* view, QObject* parent = nullptr);
    PluginRegistrar* registrarForPlugin(const QString& pluginName) override;
    const QStringList& registrationOrder() const { return _order; }

private:
    BinaryMessenger* _messenger;
    QWidget* _view;
    QStringList _order;
};

}  // namespace engine
