#include "backend/runtime/backend.h"

#include "backend/auth/auth_service.h"
#include "backend/auth/outbox.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace backend {
namespace {
std::unique_ptr<Backend>& slot() {
    static std::unique_ptr<Backend> instance;
    return instance;
}
}  // namespace

Backend::Backend(Options options) : _options(std::move(options)) { _options.paths.ensure(); }

Backend::~Backend() { shutdown(); }

Backend& Backend::shared() {
    if (!slot()) {
        slot() = std::make_unique<Backend>(Options{});
        try {
            slot()->loadSettings();
        } catch (const std::exception&) {
            // Reported by the set-up bridge's "initializeApp"; meanwhile the defaults serve.
        }
        // A normal exit ends the connection: on-disconnect writes are applied then.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { uninstall(); });
    }
    return *slot();
}

Backend& Backend::install(std::unique_ptr<Backend> backend) {
    if (slot()) slot()->shutdown();
    slot() = std::move(backend);
    return *slot();
}

void Backend::uninstall() {
    if (!slot()) return;
    slot()->shutdown();
    slot().reset();
}

const DeploymentSettings& Backend::loadSettings() {
    _settings = DeploymentSettings::loadOrCreate(_options.paths.config(QString::fromLatin1(DeploymentSettings::kFileName)));
    return _settings;
}

Outbox& Backend::outbox() {
    if (!_outbox) _outbox = std::make_unique<Outbox>(_options.paths.data(u"outbox.log"_s), *_options.clock);
    return *_outbox;
}

AuthService& Backend::auth() {
    if (!_auth) _auth = std::make_unique<AuthService>(_options.paths.data(u"accounts.sqlite"_s), *_options.clock, outbox());
    return *_auth;
}

void Backend::shutdown() {
    if (_shutDown) return;
    _shutDown = true;
}

}  // namespace backend
