// Hosts the application's view in the window, owns the engine and is the registry the bridges
// register with. It loads the application library when it is created and runs its entry once the
// event loop turns, after the bridges have registered.
#pragma once

#include "engine/app_loader.h"
#include "engine/engine.h"
#include "engine/plugin_registry.h"

#include <QWidget>

namespace engine {

class ViewController : public QWidget, public PluginRegistry {
    Q_OBJECT
public:
    // Looks for the library in the usual places (beside the executable, then the install prefix).
    explicit ViewController(QWidget* parent = nullptr);
    // Looks only at `candidates` (tests).
    ViewController(const QStringList& candidates, QWidget* parent);
    ~ViewController() override;

    bool isLoaded() const { return _loaded; }
    const QString& loadError() const { return _loader.errorString(); }

    PluginRegistrar* registrarForPlugin(const QString& pluginName) override;
    const QStringList& registrationOrder() const { return _registry->registrationOrder(); }
    Engine* engine() const { return _engine; }

Q_SIGNALS:
    void applicationStarted(int status);

private:
    void init(const QStringList& candidates);
    void runApplication();

    Engine* _engine;
    BasicPluginRegistry* _registry;
    AppLoader _loader;
    bool _loaded = false;
    bool _started = false;
};

}  // namespace engine
