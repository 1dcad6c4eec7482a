/*
 * Builds the hosted view, its engine and its plugin registry, then loads the application library.
 * Once the event loop runs, it calls the library's main entry with the engine's API.
 */
#include "engine/view_controller.h"

#include <QCoreApplication>
#include <QResource>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace engine {

ViewController::ViewController(QWidget* parent) : QWidget(parent) {
    init(AppLoader::candidatePaths(QCoreApplication::applicationDirPath()));
}

ViewController::ViewController(const QStringList& candidates, QWidget* parent) : QWidget(parent) {
    init(candidates);
}

void ViewController::init(const QStringList& candidates) {
    setObjectName(QStringLiteral("VornixView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The engine comes first because the registry is built on its messenger.
    _engine = new Engine(this);
    _engine->setHostView(this);
    _registry = new BasicPluginRegistry(_engine->messenger(), this, this);
    _loaded = _loader.load(candidates);
    // After a failed load nothing else happens: no version, no resources and no deferred start, so
    // the shutdown entry is never called.
    if (!_loaded) return;
    // The program's version is the App's: what it reports of itself (the feedback's system details)
    // reads it from the application object.
    const VxAppManifest* manifest = _loader.manifest();
    QCoreApplication::setApplicationVersion(
        QString::fromLatin1(manifest->version, qsizetype(strnlen(manifest->version, sizeof manifest->version))));
    QResource::registerResource(_loader.resources());
    // A zero timer defers the start until the event loop turns, after the code that creates this
    // view has registered its bridges.
    QTimer::singleShot(0, this, &ViewController::runApplication);
}

ViewController::~ViewController() {
    // Shutdown is called only if main ran.
    if (_started && _loader.shutdownEntry()) _loader.shutdownEntry()();
}

PluginRegistrar* ViewController::registrarForPlugin(const QString& pluginName) {
    return _registry->registrarForPlugin(pluginName);
}

void ViewController::runApplication() {
    if (_started) return;
    _started = true;
    const int status = _loader.mainEntry()(_engine->api());
    Q_EMIT applicationStarted(status);
}

}  // namespace engine
