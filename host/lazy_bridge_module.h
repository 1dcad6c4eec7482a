// A module of bridges opened when the application first talks to one of them. Until then each bridge
// is a stand-in registered under the bridge's own registrar name that owns the bridge's channels. The
// first message to any of them opens the module, which registers the real bridges through registrars
// whose messenger records the handlers they set (and passes everything on to the real messenger); the
// message is then handed, with its reply, to the handler just set for its channel. A module that
// cannot be opened answers every message with an error.
#pragma once

#include "host/bridge_module.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace engine {
class PluginRegistry;
class PluginRegistrar;
}  // namespace engine

class LazyBridgeModule : public QObject {
    Q_OBJECT
public:
    // The error code of a message that no bridge could take because the module did not open.
    static constexpr const char* kUnavailable = "unavailable";

    // `fileName` is looked for in `searchDirs`, in order (see searchDirs()). `host` carries what the
    // program shares with the module; its registrarFor is filled in here. Without a parent, the object
    // is owned by the registrar of the first bridge added.
    LazyBridgeModule(QString fileName, QStringList searchDirs, bridge_module::Host host, QObject* parent = nullptr);
    ~LazyBridgeModule() override;

    // Where the program's modules lie: beside the executable (a build), then where the application
    // library is installed.
    static QStringList searchDirs(const QString& executableDir);

    // Registers the bridge's stand-in: `registrarName` is asked of `registry` now, and `channels` (its
    // method and event channels with fixed names) answer through the module from the first message on.
    void addBridge(engine::PluginRegistry* registry, const char* registrarName, const QStringList& channels);

    bool isLoaded() const { return _state == State::Loaded; }
    // Why the module could not be opened (empty while it was not tried, or when it opened).
    const QString& error() const { return _error; }

private:
    class RecordingMessenger;
    struct Bridge;
    enum class State { NotTried, Loaded, Failed };

    void deliver(Bridge* bridge, const QString& channel, const QByteArray& message,
                 const std::function<void(const QByteArray&)>& reply);
    void load();

    QString _fileName;
    QStringList _searchDirs;
    bridge_module::Host _host;
    std::vector<std::unique_ptr<Bridge>> _bridges;
    State _state = State::NotTried;
    QString _error;
};
