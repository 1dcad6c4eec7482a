#include "plugins/deep_links/host/deep_links_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/deep_links/protocol.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace plugins::deep_links {

namespace {
Q_LOGGING_CATEGORY(lcDeepLinks, "vornix.deep_links")

constexpr int kMaxPending = 32;
// A socket's address holds 108 bytes with its terminating zero; room is left for QLocalServer's own.
constexpr qsizetype kMaxSocketPath = 100;
constexpr int kConnectionTimeoutMs = 5000;

}  // namespace

QString DeepLinksPlugin::serverNameFor(const QString& dataDir, const QString& sharedBase) {
    const QString inFolder = dataDir + u"/links.socket"_s;
    if (QFile::encodeName(inFolder).size() < kMaxSocketPath) return inFolder;
    // Too long for a socket's address: a short name keyed to the data folder, in a folder of this
    // user's own under a fixed shared base. The same for every launch, whatever its session's
    // environment; and a folder another user made first (or a link, or one open to others) is never
    // used, so nobody else can take the name or listen in.
    const QString folder = sharedBase + u'/' + QString(kServerNamePrefix) + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        qCWarning(lcDeepLinks).noquote() << "DeepLinks:" << folder << "is not a private folder of this user; links are not passed on";
        return {};
    }
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(dataDir), QCryptographicHash::Sha256).toHex().left(16);
    return folder + u'/' + QString::fromLatin1(key);
}

QString DeepLinksPlugin::defaultServerName() {
    // The same folder as the embedded backend's data (DataPaths::defaults()).
    return serverNameFor(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vornix"_s);
}

bool DeepLinksPlugin::isApplicationLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) return false;
    if (url.scheme() == kScheme) return true;
    const QString host = url.host();  // QUrl keeps schemes and hosts in lower case
    return url.scheme() == u"https" && (host == kWebHost || host == u"www."_s + kWebHost);
}

namespace {
// The line a link travels in between two launches.
bool fitsOneLine(const QString& link) { return link.toUtf8().size() + 1 <= kMaxLinkBytes; }

// An argument that names the application's scheme or web host, well-formed or not.
bool addressedToUs(const QString& argument) {
    const QString lower = argument.left(64).toLower();
    return lower.startsWith(QString(kScheme) + u':') || lower.startsWith(u"https://"_s + kWebHost) ||
           lower.startsWith(u"https://www."_s + kWebHost);
}
}  // namespace

QString DeepLinksPlugin::linkFromArguments(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (fitsOneLine(arguments.at(i)) && isApplicationLink(arguments.at(i))) return arguments.at(i);
    return {};
}

QString DeepLinksPlugin::refusedLink(const QStringList& arguments) {
    if (!linkFromArguments(arguments).isEmpty()) return {};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (!addressedToUs(a)) continue;
        if (!fitsOneLine(a)) return u"Vornix: the link is too long to open (%1 bytes; at most %2)."_s.arg(a.toUtf8().size()).arg(kMaxLinkBytes - 1);
        return u"Vornix: the link is not a well-formed Vornix link and was not opened."_s;
    }
    return {};
}

DeepLinksPlugin::Launch DeepLinksPlugin::forwardToRunningInstance(const QStringList& arguments, QString* refusal) {
    return forwardToRunningInstance(arguments, defaultServerName(), 3000, refusal);
}

DeepLinksPlugin::Launch DeepLinksPlugin::forwardToRunningInstance(const QStringList& arguments, const QString& serverName,
                                                                  int timeoutMs, QString* refusal) {
    const QString link = linkFromArguments(arguments);
    const QString refused = refusedLink(arguments);
    if (refusal) *refusal = refused;
    // Our socket or nothing: one of another user's is never handed a link.
    if (serverName.isEmpty()) return Launch::StartHere;
    const QFileInfo socketFile(serverName);
    if (!socketFile.exists() || socketFile.ownerId() != ::getuid()) return Launch::StartHere;
    // Blocking is fine here: this runs before the event loop, in a process that is about to end.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) return Launch::StartHere;  // nobody runs
    if (!refused.isEmpty()) {
        socket.disconnectFromServer();
        return Launch::LinkRefused;
    }
    // An empty line: no link, just "the user launched you again".
    socket.write(link.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return Launch::StartHere;
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(int(deadline.remainingTime()))) reply += socket.readAll();
    reply += socket.readAll();
    const bool accepted = reply.trimmed() == QByteArray(kAccepted.data(), kAccepted.size());
    qCDebug(lcDeepLinks).noquote() << "DeepLinks: handed the launch to the running instance:"
                                   << (accepted ? "accepted" : "not accepted");
    // An instance that answers but declines is running all the same: a second copy on the same data
    // is never started.
    return reply.isEmpty() ? Launch::StartHere : Launch::HandedOver;
}

void DeepLinksPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    registerWithRegistrar(registrar, QCoreApplication::arguments(), defaultServerName());
}

DeepLinksPlugin* DeepLinksPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar,
                                                        const QStringList& arguments, const QString& serverName) {
    auto* plugin = new DeepLinksPlugin(registrar, linkFromArguments(arguments), serverName);
    QPointer<DeepLinksPlugin> self = plugin;

    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([self](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method != kGetInitialLink || !self) {
                result.notImplemented();
                return;
            }
            result.success(self->_initialLink.isEmpty() ? QVariant() : QVariant(self->_initialLink));
        });

    engine::EventChannel::StreamHandler handler;
    handler.onListen = [self](const QVariant&, const engine::EventSink& sink) -> std::optional<engine::StreamError> {
        if (!self) return engine::StreamError{u"unavailable"_s, u"Deep links are no longer received"_s, {}};
        self->_sink = sink;
        self->_listening = true;
        const QStringList pending = std::exchange(self->_pending, {});
        for (const QString& link : pending) sink.success(link);
        return std::nullopt;
    };
    handler.onCancel = [self](const QVariant&) {
        if (self) self->_listening = false;
    };
    engine::EventChannel(registrar->messenger(), QString::fromLatin1(kLinksChannel)).setStreamHandler(std::move(handler));

    plugin->listen();
    return plugin;
}

DeepLinksPlugin::DeepLinksPlugin(engine::PluginRegistrar* registrar, QString initialLink, QString serverName)
    : QObject(registrar), _registrar(registrar), _initialLink(std::move(initialLink)),
      _serverName(std::move(serverName)) {}

bool DeepLinksPlugin::isListening() const { return _server && _server->isListening(); }

void DeepLinksPlugin::listen() {
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);  // only this user may hand us links
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) accept(socket);
    });
    // QLocalServer puts its socket in place by renaming over whatever is there, so look first: a live
    // instance keeps its socket; a file that nobody answers on was left by a crash and goes.
    const QString path = _serverName;
    if (path.isEmpty()) {
        qCWarning(lcDeepLinks).noquote() << "DeepLinks: no private place for the link socket; later launches cannot hand links over";
        return;
    }
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink()) {
        if (existing.ownerId() != ::getuid()) {
            qCWarning(lcDeepLinks).noquote() << "DeepLinks: the link socket" << path << "belongs to another user";
            return;
        }
        QLocalSocket probe;
        probe.connectToServer(_serverName);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            qCWarning(lcDeepLinks).noquote() << "DeepLinks: another instance receives the links of" << path;
            return;
        }
        QLocalServer::removeServer(_serverName);
        qCDebug(lcDeepLinks).noquote() << "DeepLinks: removed the stale socket" << path;
    }
    if (_server->listen(_serverName)) {
        qCDebug(lcDeepLinks).noquote() << "DeepLinks: listening for links on" << _server->fullServerName();
        return;
    }
    qCWarning(lcDeepLinks).noquote() << "DeepLinks: cannot receive links from later launches:" << _server->errorString();
}

void DeepLinksPlugin::accept(QLocalSocket* socket) {
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A client that never finishes its line is dropped.
    QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0 && buffer->size() <= kMaxLinkBytes) return;  // more to come
        // The limit holds for the line itself (with its line feed), however it arrives: a longer one
        // is refused also when it comes whole in one write.
        const bool tooLong = (end < 0 ? buffer->size() : end + 1) > kMaxLinkBytes;
        const QString link = end < 0 || tooLong ? QString() : QString::fromUtf8(buffer->left(end)).trimmed();
        const bool plainLaunch = end == 0;  // an empty line: launched again without a link
        buffer->clear();
        disconnect(socket, &QLocalSocket::readyRead, socket, nullptr);
        const bool accepted = plainLaunch || (!tooLong && isApplicationLink(link));
        socket->write(QByteArray(accepted ? kAccepted.data() : kRefused.data()) + '\n');
        socket->flush();
        socket->disconnectFromServer();
        if (plainLaunch) {
            qCDebug(lcDeepLinks).noquote() << "DeepLinks: launched again; coming to the front";
            raiseWindow();
        } else if (accepted) {
            qCDebug(lcDeepLinks).noquote() << "DeepLinks: received a link from a later launch";
            // The user launched us again: bring the window forward as well.
            raiseWindow();
            deliver(link);
        } else {
            qCWarning(lcDeepLinks).noquote() << "DeepLinks: refused a message that is not an application link";
        }
    });
}

void DeepLinksPlugin::raiseWindow() {
    ++_raised;
    if (!_registrar || !_registrar->view()) return;
    QWidget* window = _registrar->view()->window();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void DeepLinksPlugin::deliver(const QString& link) {
    if (_listening && _sink.isActive()) {
        _sink.success(link);
        return;
    }
    _pending << link;
    if (_pending.size() > kMaxPending) _pending.removeFirst();
}

}  // namespace plugins::deep_links
