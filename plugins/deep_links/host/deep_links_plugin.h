// Host side of deep-link reception. The first instance takes its link from the command line and
// listens on a per-user local socket; a later launch hands its link over that socket and ends.
#pragma once

#include "engine/event_channel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace engine {
class PluginRegistrar;
}

namespace plugins::deep_links {

class DeepLinksPlugin : public QObject {
    Q_OBJECT
public:
    // The process's arguments and the user's socket.
    static void registerWithRegistrar(engine::PluginRegistrar* registrar);
    // Given arguments (the program first, as in argv) and socket name; tests use their own.
    static DeepLinksPlugin* registerWithRegistrar(engine::PluginRegistrar* registrar, const QStringList& arguments,
                                                  const QString& serverName);

    // At start: hands a link from the command line to an instance already running. True when it did
    // and that instance accepted the link, and this process should end.
    static bool forwardToRunningInstance(const QStringList& arguments);
    static bool forwardToRunningInstance(const QStringList& arguments, const QString& serverName, int timeoutMs = 3000);

    // The user's socket: in $XDG_RUNTIME_DIR (private to the user) when there is one.
    static QString defaultServerName();
    // A "vornix:" link, or an https link on the product's web host.
    static bool isApplicationLink(const QString& text);
    // The first argument after the program that is an application link; empty when none is.
    static QString linkFromArguments(const QStringList& arguments);

    bool isListening() const;
    QString initialLink() const { return _initialLink; }

private:
    DeepLinksPlugin(engine::PluginRegistrar* registrar, QString initialLink, QString serverName);
    void listen();
    void accept(QLocalSocket* socket);
    void deliver(const QString& link);

    QPointer<engine::PluginRegistrar> _registrar;
    QString _initialLink;
    QString _serverName;
    QLocalServer* _server = nullptr;
    engine::EventSink _sink;
    bool _listening = false;  // the application listens to the link stream
    QStringList _pending;     // links that came before it did
};

}  // namespace plugins::deep_links
