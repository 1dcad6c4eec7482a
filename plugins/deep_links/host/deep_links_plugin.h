// Host side of deep-link reception. The first instance takes its link from the command line and
// listens on a local socket of its data folder; a later launch hands its link over that socket and ends.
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

    // What a launch does at start when another instance of the user's may be running.
    enum class Launch {
        StartHere,    // nobody runs (or answers): this process starts
        HandedOver,   // the running instance took the launch (its link, or just "come to the front")
        LinkRefused,  // the launch's link is oversized or malformed; the running instance was left alone
    };
    // Every launch while an instance runs is handed to it and this process ends: a launch with an
    // application link hands the link over, any other launch asks the instance to raise its window.
    // `refusal` receives one line for the user when the launch carries a link that cannot be opened
    // (with StartHere too: that link is then ignored).
    static Launch forwardToRunningInstance(const QStringList& arguments, QString* refusal = nullptr);
    static Launch forwardToRunningInstance(const QStringList& arguments, const QString& serverName, int timeoutMs = 3000,
                                           QString* refusal = nullptr);

    // The socket of the copy that works on `dataDir`: inside that folder (private to the user), so
    // every launch on the same data finds it, whatever its session. When that path is too long for a
    // socket: a short name keyed to the folder, in "vornix-links-<uid>" under `sharedBase`, made
    // owner-only; empty when that is not a private folder of this user (then links are not passed).
    static QString serverNameFor(const QString& dataDir, const QString& sharedBase = QStringLiteral("/tmp"));
    // The socket of the user's data folder (…/vornix under XDG_DATA_HOME).
    static QString defaultServerName();
    // A "vornix:" link, or an https link on the product's web host.
    static bool isApplicationLink(const QString& text);
    // The first argument after the program that is an application link short enough to hand over;
    // empty when none is.
    static QString linkFromArguments(const QStringList& arguments);
    // Why the arguments hold a link addressed to the application that cannot be opened (too long, or
    // not a well-formed link); empty when they hold none.
    static QString refusedLink(const QStringList& arguments);

    bool isListening() const;
    QString initialLink() const { return _initialLink; }
    // How often a later launch asked this instance to come to the front.
    int timesRaised() const { return _raised; }

private:
    DeepLinksPlugin(engine::PluginRegistrar* registrar, QString initialLink, QString serverName);
    void listen();
    void accept(QLocalSocket* socket);
    void deliver(const QString& link);
    void raiseWindow();

    QPointer<engine::PluginRegistrar> _registrar;
    QString _initialLink;
    QString _serverName;
    QLocalServer* _server = nullptr;
    engine::EventSink _sink;
    bool _listening = false;  // the application listens to the link stream
    QStringList _pending;     // links that came before it did
    int _raised = 0;
};

}  // namespace plugins::deep_links
