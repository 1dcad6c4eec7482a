#include "host/lazy_bridge_module.h"

#include "engine/binary_messenger.h"
#include "engine/codec.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcModules, "vornix.bridges")
}  // namespace

// The messenger a module's bridge registers on: everything goes to the program's messenger, and the
// handlers set are remembered, so the message that opened the module can be handed to its handler.
class LazyBridgeModule::RecordingMessenger final : public engine::BinaryMessenger {
public:
    explicit RecordingMessenger(engine::BinaryMessenger* target) : _target(target) {}
    void send(const QString& channel, const QByteArray& message, ReplyHandler onReply) override {
        _target->send(channel, message, std::move(onReply));
    }
    // The record is kept next to the forwarded call. An empty handler drops the record, so
    // handlerFor then answers empty and deliver() reports the channel as not taken.
    void setMessageHandler(const QString& channel, MessageHandler handler) override {
        if (handler)
            _handlers.insert(channel, handler);
        else
            _handlers.remove(channel);
        _target->setMessageHandler(channel, std::move(handler));
    }
    std::shared_ptr<engine::TextureRegistry> textures() override { return _target->textures(); }
    std::optional<engine::TextureLease> acquireTexture(qint64 textureId) override {
        return _target->acquireTexture(textureId);
    }
    MessageHandler handlerFor(const QString& channel) const { return _handlers.value(channel); }

private:
    engine::BinaryMessenger* _target;
    QHash<QString, MessageHandler> _handlers;
};

struct LazyBridgeModule::Bridge {
    QString name;
    QPointer<engine::PluginRegistrar> standIn;  // the registrar the program's registry gave
    QStringList channels;
    std::unique_ptr<RecordingMessenger> messenger;
    QPointer<engine::PluginRegistrar> registrar;  // the module's bridge's, once asked for
};

LazyBridgeModule::LazyBridgeModule(QString fileName, QStringList searchDirs, bridge_module::Host host, QObject* parent)
    : QObject(parent), _fileName(std::move(fileName)), _searchDirs(std::move(searchDirs)), _host(std::move(host)) {}

LazyBridgeModule::~LazyBridgeModule() {
    // The module's bridges (children of their registrars) may still talk to their messengers while
    // they go; the messengers go after them.
    for (auto& bridge : _bridges) delete bridge->registrar.data();
    // The module stays mapped: its code may be on the stack of queued work at exit.
}

// For example, "/opt/v/bin" gives {"/opt/v/bin", "/opt/v/lib/vornix"}.
QStringList LazyBridgeModule::searchDirs(const QString& executableDir) {
    const QDir dir(executableDir);
    return {dir.path(), QDir::cleanPath(dir.filePath(u"../lib/vornix"_s))};
}

void LazyBridgeModule::addBridge(engine::PluginRegistry* registry, const char* registrarName,
                                 const QStringList& channels) {
    auto bridge = std::make_unique<Bridge>();
    bridge->name = QString::fromLatin1(registrarName);
    engine::PluginRegistrar* standIn = registry->registrarForPlugin(bridge->name);
    bridge->standIn = standIn;
    // Without an owner of its own, the module lives as long as the first of its bridges' registrars,
    // as every other bridge does.
    if (!parent()) setParent(standIn);
    bridge->channels = channels;
    bridge->messenger = std::make_unique<RecordingMessenger>(standIn->messenger());
    // The Bridge lives on the heap under its unique_ptr, so this pointer stays good when the
    // vector grows and moves the unique_ptrs.
    Bridge* raw = bridge.get();
    _bridges.push_back(std::move(bridge));
    // A handler that is called after the module is deleted finds self null and does nothing.
    QPointer<LazyBridgeModule> self = this;
    for (const QString& channel : channels) {
        standIn->messenger()->setMessageHandler(
            channel, [self, raw, channel](const QByteArray& message, engine::BinaryMessenger::Reply reply) {
                if (self) self->deliver(raw, channel, message, reply);
            });
    }
}

void LazyBridgeModule::deliver(Bridge* bridge, const QString& channel, const QByteArray& message,
                               const std::function<void(const QByteArray&)>& reply) {
    // Only the first message of all tries to load. A failed load is not tried again, because the
    // state is then Failed, not NotTried.
    if (_state == State::NotTried) load();
    engine::BinaryMessenger::MessageHandler handler;
    if (_state == State::Loaded) handler = bridge->messenger->handlerFor(channel);
    // There are two cases with no handler: the module did not open, or it opened but its bridge
    // set no handler for this channel.
    if (!handler) {
        const QString why = _state == State::Loaded
                                ? u"The bridge %1 did not take the channel %2."_s.arg(bridge->name, channel)
                                : u"The bridge %1 could not be loaded."_s.arg(bridge->name);
        qCWarning(lcModules).noquote() << "Bridges:" << why;
        // Every message is still answered, here with an error envelope in the standard codec that
        // carries the code, the reason and empty details.
        reply(engine::envelope::encodeError(engine::StandardCodec::standard(), QString::fromLatin1(kUnavailable), why,
                                            {}));
        return;
    }
    handler(message, reply);
}

void LazyBridgeModule::load() {
    QString path;
    // The first directory that holds the file wins, in the order searchDirs() gives.
    for (const QString& dir : std::as_const(_searchDirs)) {
        const QString candidate = QDir(dir).filePath(_fileName);
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    void* handle = nullptr;
    bridge_module::Entry entry = nullptr;
    if (path.isEmpty()) {
        _error = u"%1 was not found (looked in: %2)"_s.arg(_fileName, _searchDirs.join(u", "_s));
    } else if (!(handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))) {
        _error = QString::fromLocal8Bit(dlerror());
    } else if (!(entry = reinterpret_cast<bridge_module::Entry>(dlsym(handle, bridge_module::kEntrySymbol)))) {
        _error = u"%1 lacks the symbol %2"_s.arg(path, QString::fromLatin1(bridge_module::kEntrySymbol));
    }
    // entry is null after any of the three failures above, and _error names which one it was.
    if (!entry) {
        _state = State::Failed;
        qCWarning(lcModules).noquote() << "Bridges: cannot load" << _fileName << "-" << _error;
        return;
    }
    // Set before entry runs, so a message delivered while the module registers its bridges finds
    // Loaded and does not load a second time.
    _state = State::Loaded;
    bridge_module::Host host = _host;
    host.registrarFor = [this](const char* registrarName) -> engine::PluginRegistrar* {
        const QString name = QString::fromLatin1(registrarName);
        for (auto& bridge : _bridges) {
            if (bridge->name != name || !bridge->standIn) continue;
            if (!bridge->registrar)
                bridge->registrar = new engine::PluginRegistrar(name, bridge->messenger.get(),
                                                                bridge->standIn->view(), this);
            return bridge->registrar;
        }
        return nullptr;
    };
    // The entry runs to the end here, so the handlers it sets are recorded before deliver() looks
    // one up.
    entry(host);
    qCDebug(lcModules).noquote() << "Bridges: loaded" << path;
}
